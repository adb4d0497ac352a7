/* Tags as real taggers write them, read and written through the
   interpreter: odd sizes and flags, several comments, dates, two tags, a
   stem read and written back. Every file is built here byte by byte. */
call RxFuncAdd "sntLoadFuncs", "sonotag", "sntLoadFuncs"; call sntLoadFuncs
snt.checks = 0; snt.failed = 0
frame = 'FFFB9064'x || copies('55'x, 413)
audio = copies(frame, 20)

/* Frame sizes as plain integers (a widely used player wrote them so), and a
   picture larger than 127 bytes between the title and the others. */
picture = '00'x || 'image/png' || '00'x || '0300'x || copies('p', 36074 - 13)
apic = 'APIC' || be32(length(picture)) || '0000'x || picture
rest = plain('TPE1', '03'x'Artist') || plain('TALB', '03'x'Album')
call writeFile 'itunes.mp3', tag(4, plain('TIT2', '03'x'Old') || apic || rest, 100) || audio
call check mpgReadInfo('itunes.mp3', 's'), 0
call check s.title '|' s.artist '|' s.album '|' s.valid, 'Old | Artist | Album | 1'
w.title = 'New'
call check mpgWriteInfo('itunes.mp3', 'w'), 0
bytes = readFile('itunes.mp3')
call check pos(apic || rest, bytes) > 0, 1
call mpgReadInfo 'itunes.mp3', 's'
call check s.title '|' s.artist '|' s.album, 'New | Artist | Album'

/* The extended-header flag set, frames at once. */
call writeFile 'ext.mp3', '4944330400 40'x || syncsafe(100) || frame24('TIT2', '03'x'Title') || copies('00'x, 100 - 15) || audio
call check mpgReadInfo('ext.mp3', 's'), 0
call check s.title, 'Title'

/* A tag that cannot be walked to its end is never written. */
damaged = tag(4, frame24('TIT2', '03'x'T') || 'zz!!' || copies('00'x, 6) || frame24('TPE1', '03'x'B'), 0) || audio
call writeFile 'damaged.mp3', damaged
answer = mpgWriteInfo('damaged.mp3', 'w')
call check word(answer, 1), 11
call check readFile('damaged.mp3') == damaged, 1

/* Read into a stem, one field changed, the stem written back: every other
   frame keeps its bytes. Written back unchanged: nothing is written. */
kept = frame24('TPE1', '03'x'A' || '00'x || 'B') || frame24('TDRC', '03'x'1988-05-01') ||,
       frame24('TRCK', '03'x'05/12') || frame24('TCON', '03'x'(17)Rock & Roll') ||,
       frame24('COMM', '03'x'eng' || '00'x || copies('c', 5000))
call writeFile 'trip.mp3', tag(4, frame24('TIT2', '03'x'Old') || kept, 500) || audio
drop s.
call mpgReadInfo 'trip.mp3', 's'
call check s.artist '|' s.year '|' s.track'/'s.tracks '|' s.genre, 'A; B | 1988 | 5/12 | Rock & Roll'
before = readFile('trip.mp3')
call check mpgWriteInfo('trip.mp3', 's'), '0 unchanged'
call check readFile('trip.mp3') == before, 1
s.title = 'x'
call check mpgWriteInfo('trip.mp3', 's'), 0
call check pos(kept, readFile('trip.mp3')) > 0, 1

/* A stem set to '' first loses nothing. */
drop w.
w. = ''
w.title = 'Newer'
call check mpgWriteInfo('trip.mp3', 'w'), 0
call mpgReadInfo 'trip.mp3', 's'
call check s.title '|' s.artist '|' s.year, 'Newer | A; B | 1988'

/* Several comments: the one without a description is the comment, a
   player's data is never it, and a new text keeps its language. */
norm = frame24('COMM', '00'x'engiTunNORM' || '00'x || ' 00000A2C')
mine = frame24('COMM', '03'x'rus' || '00'x || 'мой')
call writeFile 'comm.mp3', tag(4, norm || mine, 100) || audio
call mpgReadInfo 'comm.mp3', 's'
call check s.comment, 'мой'
drop w.
w.comment = 'новый'
call check mpgWriteInfo('comm.mp3', 'w', 'v1=1251'), 0
bytes = readFile('comm.mp3')
call check pos(norm, bytes) > 0, 1
call check pos(frame24('COMM', '03'x'rus' || '00'x || 'новый'), bytes) > 0, 1
call check substr(bytes, length(bytes) - 30, 5), 'EDEEE2FBE9'x     /* ID3v1 in 1251 */

/* A UTF-16 comment without a byte-order mark is the one replaced. */
call writeFile 'nobom.mp3', tag(3, frame23('COMM', '01'x'eng' || '0000'x || 'O'||'00'x||'l'||'00'x||'d'||'00'x), 50) || audio
call mpgReadInfo 'nobom.mp3', 's'
call check s.comment, 'Old'
w.comment = 'New'
call check mpgWriteInfo('nobom.mp3', 'w'), 0
bytes = readFile('nobom.mp3')
call check pos('COMM', bytes) = lastpos('COMM', bytes), 1

/* A 2.3 tag with a 2.4 date and no year frame: the year written replaces it. */
call writeFile 'tdrc.mp3', tag(3, frame23('TDRC', '00'x'2001-02-03'), 50) || audio
drop w.
w.year = 2005
call check mpgWriteInfo('tdrc.mp3', 'w'), 0
call mpgReadInfo 'tdrc.mp3', 's'
call check s.year, 2005
call check pos('TDRC', readFile('tdrc.mp3')), 0

/* A file with only an ID3v1 tag gets an ID3v2 tag that starts from it. */
v1 = 'TAG' || left('v1 title', 30, '00'x) || left('v1 artist', 30, '00'x) || left('v1 album', 30, '00'x) ||,
     '1999' || left('note', 28, '00'x) || '0007'x || d2c(17)
call writeFile 'v1.mp3', audio || v1
drop w.
w.comment = 'new note'
call check mpgWriteInfo('v1.mp3', 'w'), 0
bytes = readFile('v1.mp3')
call check pos(frame24('TIT2', '03'x'v1 title'), bytes) > 0, 1
call check pos(frame24('TRCK', '03'x'7'), bytes) > 0, 1
call check right(bytes, 128) == v1, 1

/* 2.4's unsynchronisation flag on the tag, and a track with a data length
   indicator: both kept through a write of another field. */
unsynced = frame24('TPE1', '00'x'A' || 'FF00'x || 'B')
call writeFile 'unsync.mp3', tag(4, unsynced, 50, '80'x) || audio
call mpgReadInfo 'unsync.mp3', 's'
call check c2x(s.artist), c2x('A' || 'C3BF'x || 'B')
drop w.
w.album = 'Album'
call check mpgWriteInfo('unsync.mp3', 'w'), 0
call mpgReadInfo 'unsync.mp3', 's'
call check c2x(s.artist) '|' s.album, c2x('A' || 'C3BF'x || 'B') '| Album'
trck = 'TRCK' || syncsafe(8) || '0001'x || syncsafe(4) || '00'x || '7/9'
call writeFile 'dli.mp3', tag(4, trck, 50) || audio
drop w.
w.tracks = 10
call check mpgWriteInfo('dli.mp3', 'w'), 0
call mpgReadInfo 'dli.mp3', 's'
call check s.track'/'s.tracks, '7/10'

/* 2.2: every frame with a later equivalent converted (iTunes' among them,
   dates merged); a frame with none refused, the file untouched. */
t22 = frame22('TT2', '00'x'Old') || frame22('TYE', '00'x'1988') || frame22('TDA', '00'x'0105') ||,
      frame22('TCP', '00'x'1') || frame22('TS2', '00'x'Sort') || frame22('SLT', '00'x'eng' || '0201'x || '00'x'w')
call writeFile 'v22.mp3', tag(2, t22, 20) || audio
drop w.
w.title = 'New'
call check mpgWriteInfo('v22.mp3', 'w'), 0
bytes = readFile('v22.mp3')
call check substr(bytes, 1, 4) '|' (pos('TCMP', bytes) > 0) (pos('TSO2', bytes) > 0) (pos('SYLT', bytes) > 0),,
           'ID3' || '04'x '| 1 1 1'
call check pos('1988-05-01', bytes) > 0, 1
call writeFile 'crm.mp3', tag(2, frame22('TT2', '00'x'Old') || frame22('CRM', 'me' || '00'x || 'x' || '00'x || 'data'), 0) || audio
before = readFile('crm.mp3')
answer = mpgWriteInfo('crm.mp3', 'w')
call check word(answer, 1) (pos('CRM', answer) > 0), '12 1'
call check readFile('crm.mp3') == before, 1

/* Two tags at the start, the second with a large picture: the audio is
   found behind both, and a write keeps the second. */
second = tag(3, frame23('TIT2', '00'x'Second') || frame23('APIC', '00'x'image/jpeg' || '00'x || '0300'x || copies('j', 100000)), 10)
call writeFile 'two.mp3', tag(4, frame24('TIT2', '03'x'First'), 30) || second || audio
call check mpgReadInfo('two.mp3', 's'), 0
call check s.title '|' s.valid '|' s.tags, 'First | 1 | ID3v2.4 ID3v2.3'
drop w.
w.title = 'New'
call check mpgWriteInfo('two.mp3', 'w'), 0
call check pos(second || audio, readFile('two.mp3')) > 0, 1

/* A Layer I frame with VBRI bytes: no VBR header there, no wild bit rate. */
layer1 = 'FFFF4000'x || copies('00'x, 32) || 'VBRI' || copies('FF'x, 14) || copies('00'x, 136 - 54)
call writeFile 'layer1.mp3', copies(layer1, 10)
call check mpgReadInfo('layer1.mp3', 's'), 0
call check s.valid s.layer s.vbr s.bitrate, '1 1 2 128'

/* The ID3v1 functions: a comment that needs the track byte's place takes
   it, and no track byte is left inside it. */
call writeFile 'v11.mp3', audio || 'TAG' || copies('00'x, 30 * 3 + 4) || left('c', 28, '00'x) || '0007'x || '11'x
h = mpgCreateTag('v11.mp3', 2)
call mpgReadTag h
call mpgSetComment h, copies('c', 29)
call mpgWriteTag h
call mpgReadTag h
call check mpgGetComment(h), copies('c', 29)
call mpgFreeTag h
call check c2x(right(readFile('v11.mp3'), 3)), '630011'

call finish

syncsafe: procedure
  n = arg(1)
  return d2c(n % 2097152 // 128, 1) || d2c(n % 16384 // 128, 1) || d2c(n % 128 // 128, 1) || d2c(n // 128, 1)
be32: return d2c(arg(1), 4)
frame24: return arg(1) || syncsafe(length(arg(2))) || '0000'x || arg(2)
frame23: return arg(1) || be32(length(arg(2))) || '0000'x || arg(2)
frame22: return arg(1) || d2c(length(arg(2)), 3) || arg(2)
plain: return arg(1) || be32(length(arg(2))) || '0000'x || arg(2)
/* tag(major, frames, padding [, flags]) */
tag: procedure
  parse arg major, frames, padding, flags
  if flags == '' then flags = '00'x
  body = frames || copies('00'x, padding)
  return 'ID3' || d2c(major) || '00'x || flags || syncsafe(length(body)) || body

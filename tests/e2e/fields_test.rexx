/* Every field of a tag from REXX: the named fields, lists of values, every
   frame as a list, pictures listed, exported and added; a stem read and
   written back changes nothing; bad requests refused with the file as it
   was. Every file is built here byte by byte. */
call RxFuncAdd "sntLoadFuncs", "sonotag", "sntLoadFuncs"; call sntLoadFuncs
snt.checks = 0; snt.failed = 0
mp3frame = 'FFFB9064'x || copies('55'x, 413)
audio = copies(mp3frame, 20)

jpeg = 'FFD8FFE000104A46494600'x || copies('j', 3000) || 'FFD9'x
apic = '03'x || 'image/jpeg' || '00'x || '03'x || 'Front' || '00'x || jpeg
song_words = copies('la ', 200)
frames = frame24('TIT2', '03'x'Title') ||,
         frame24('TPE1', '03'x'Kino' || '00'x || 'Tsoi') ||,
         frame24('TPE2', '03'x'Various') ||,
         frame24('TALB', '03'x'Album') ||,
         frame24('TPOS', '03'x'1/2') ||,
         frame24('TCOM', '03'x'Composer') ||,
         frame24('TDRC', '03'x'1988-05-01') ||,
         frame24('TBPM', '03'x'120') ||,
         frame24('TCMP', '03'x'1') ||,
         frame24('USLT', '03'x'eng' || '00'x || song_words) ||,
         frame24('TXXX', '03'x'REPLAYGAIN_TRACK_GAIN' || '00'x || '-6.20 dB') ||,
         frame24('PRIV', 'owner' || '00'x || 'data') ||,
         frame24('APIC', apic)
call writeFile 'a.mp3', tag(4, frames, 1000) || audio

/* The named fields. */
call check mpgReadInfo('a.mp3', 's'), 0
call check s.title '|' s.artist '|' s.albumartist '|' s.disc'/'s.discs '|' s.composer, 'Title | Kino; Tsoi | Various | 1/2 | Composer'
call check s.date '|' s.year '|' s.bpm '|' s.compilation, '1988-05-01 | 1988 | 120 | 1'
call check s.lyrics == song_words, 1
/* Lists, frames and pictures only when asked for. */
call check symbol('s.artist.0') symbol('s.frame.0') symbol('s.picture.0'), 'LIT LIT LIT'

call check mpgReadInfo('a.mp3', 's', 'full'), 0
call check s.artist.0 '|' s.artist.1 '|' s.artist.2, '2 | Kino | Tsoi'
call check s.frame.0, 13
call check s.frame.1.id '|' s.frame.1.text '|' s.frame.1.size, 'TIT2 | Title | 6'
call check s.frame.11.id '|' s.frame.11.desc '|' s.frame.11.text, 'TXXX | REPLAYGAIN_TRACK_GAIN | -6.20 dB'
call check s.frame.10.id '|' s.frame.10.lang '|' length(s.frame.10.text), 'USLT | eng |' length(song_words)
call check s.frame.12.id '|' s.frame.12.desc '|' s.frame.12.text, 'PRIV | owner | '
call check s.picture.0 '|' s.picture.1.type '|' s.picture.1.mime '|' s.picture.1.desc '|' s.picture.1.size,,
           '1 | 3 | image/jpeg | Front |' length(jpeg)

/* Read whole and written back: nothing to change. */
before = readFile('a.mp3')
call check mpgWriteInfo('a.mp3', 's'), '0 unchanged'
call check readFile('a.mp3') == before, 1

/* A list of artists, a TXXX changed and one added by description, the
   private frame removed, the disc changed: every other frame keeps its
   bytes. */
s.artist.0 = 3; s.artist.3 = 'Guest'
s.frame.11.text = '-7.00 dB'
n = s.frame.0 + 1; s.frame.0 = n
s.frame.n.id = 'TXXX'; s.frame.n.desc = 'CATALOGNUMBER'; s.frame.n.text = 'CAT-001'
s.frame.12.id = ''
s.disc = 2
call check mpgWriteInfo('a.mp3', 's'), 0
drop s.
call check mpgReadInfo('a.mp3', 's', 'frames'), 0
call check s.artist '|' s.disc'/'s.discs, 'Kino; Tsoi; Guest | 2/2'
txxx = ''; priv = 0
do i = 1 to s.frame.0
  if s.frame.i.id == 'TXXX' then txxx = txxx || s.frame.i.desc'='s.frame.i.text';'
  if s.frame.i.id == 'PRIV' then priv = priv + 1
end
call check txxx, 'REPLAYGAIN_TRACK_GAIN=-7.00 dB;CATALOGNUMBER=CAT-001;'
call check priv, 0
after = readFile('a.mp3')
call check pos(frame24('USLT', '03'x'eng' || '00'x || song_words), after) > 0, 1
call check pos(frame24('APIC', apic), after) > 0, 1

/* The picture exported byte for byte; a bad number or folder refused. */
call check mpgReadPicture('a.mp3', 1, 'cover.jpg'), 0
call check readFile('cover.jpg') == jpeg, 1
call check word(mpgReadPicture('a.mp3', 2, 'two.jpg'), 1), 14
call check stream('two.jpg', 'c', 'query exists'), ''
call check word(mpgReadPicture('a.mp3', 1, 'no/such/folder/x.jpg'), 1), 7
call check word(mpgReadPicture('none.mp3', 1, 'x.jpg'), 1), 2

/* A picture added from a file, its type from the program, its MIME type
   from its first bytes; read back and exported as it was given. */
png = '89504E470D0A1A0A'x || copies('p', 20000)
call writeFile 'back.png', png
drop w.
w.picture.0 = 2
w.picture.2.type = 4; w.picture.2.desc = 'Back'; w.picture.2.file = 'back.png'
call check mpgWriteInfo('a.mp3', 'w'), 0
call check mpgReadInfo('a.mp3', 's', 'pictures'), 0
call check s.picture.0 '|' s.picture.2.type '|' s.picture.2.mime '|' s.picture.2.desc '|' s.picture.2.size,,
           '2 | 4 | image/png | Back |' length(png)
call check mpgReadPicture('a.mp3', 2, 'back2.png'), 0
call check readFile('back2.png') == png, 1
call check mpgReadPicture('a.mp3', 1, 'cover2.jpg'), 0
call check readFile('cover2.jpg') == jpeg, 1

/* Refused, the file untouched: a picture file that is not there, one that
   is not an image, a type out of range, a frame id that is none, a frame
   not made of text, a count that is not one, a stem too long for a
   variable name. */
call writeFile 'notes.txt', 'just text'
before = readFile('a.mp3')
cases = 'picture.2.file=missing.jpg 15|picture.2.file=notes.txt 16|picture.2.type=21 14|',
        'frame.1.id=TIT 14|frame.1.id=PRIV 14|frame.0=many 14|artist.0=-1 14'
do while cases \= ''
  parse var cases case '|' cases
  case = strip(case)
  parse var case name '=' value code
  drop w.
  if left(name, 7) == 'picture' then do; w.picture.0 = 2; w.picture.2.type = 3; w.picture.2.file = 'back.png'; end
  if left(name, 5) == 'frame' & name \== 'frame.0' then w.frame.0 = 1
  interpret 'w.'name '= value'
  answer = mpgWriteInfo('a.mp3', 'w')
  call check strip(case) word(answer, 1), strip(case) code
  call check readFile('a.mp3') == before, 1
end
long = copies('s', 240)'.'
interpret long'title = "x"'
answer = mpgWriteInfo('a.mp3', long)
call check word(answer, 1), 14
call check pos('longer than 250 bytes', answer) > 0, 1
call check readFile('a.mp3') == before, 1
call check word(mpgReadInfo('a.mp3', long, 'frames'), 1), 14

/* Every picture removed; the other frames stay. */
drop w.
call check mpgWriteInfo('a.mp3', 'w', 'remove=pictures'), 0
call check mpgReadInfo('a.mp3', 's', 'pictures'), 0
call check s.picture.0 '|' s.title '|' s.composer, '0 | Title | Composer'
call finish

syncsafe: procedure
  n = arg(1)
  return d2c(n % 2097152 // 128, 1) || d2c(n % 16384 // 128, 1) || d2c(n % 128 // 128, 1) || d2c(n // 128, 1)
frame24: return arg(1) || syncsafe(length(arg(2))) || '0000'x || arg(2)
tag: procedure
  parse arg major, frames, padding
  body = frames || copies('00'x, padding)
  return 'ID3' || d2c(major) || '0000'x || syncsafe(length(body)) || body

/* mpgReadInfo through the interpreter: arguments, results, variables. */
call RxFuncAdd "sntLoadFuncs", "sonotag", "sntLoadFuncs"; call sntLoadFuncs
snt.checks = 0; snt.failed = 0
frame = 'FFFB9064'x || copies('55'x, 413)          /* MPEG 1 layer 3, 128 kbit/s, 417 bytes */
longtitle = copies('D096'x, 200)                       /* 400 bytes of UTF-8 */
body = 'TIT2' || syncsafe(length(longtitle) + 1) || '0000'x || '03'x || longtitle,
  || 'TPE1' || syncsafe(5) || '0000'x || '03'x || 'Band'
tag = 'ID3' || '0400'x || '00'x || syncsafe(length(body)) || body
call writeFile 'song.mp3', tag || copies(frame, 20)

call check mpgReadInfo('song.mp3', 'info'), 0
call check info.title == longtitle, 1                  /* longer than 255 bytes, whole */
call check info.artist info.tags info.valid info.bitrate info.samplerate, 'Band ID3v2.4 1 128 44100'
call check info.mpegversion info.layer info.channels info.vbr info.frames, '1 3 2 2 20'
call check info.duration info.audiostart info.size, '0.521' length(tag) length(tag) + 20 * 417
call check info.channelmode, 'joint stereo'
call check info.album '|' info.track '|' info.genre, ' |  | '
call check plain(), 'Band'                        /* plain variables */
call mpgReadInfo 'song.mp3', 'Lower.'
call check lower.artist, 'Band'
/* Tails are set as they are spelled, whatever variables of the same name
   hold, and a stem's default value stays for the tails not set. */
artist = 'X'; t. = 'none'
call mpgReadInfo 'song.mp3', 't'
call check t.x, 'none'
drop artist
call check t.artist t.other, 'Band none'
/* A stem name with a dot inside: the rest is part of each tail. */
call mpgReadInfo 'song.mp3', 'in.side'
call check in.side.artist in.side.valid, 'Band 1'

/* Failures: a code and a reason, and no variable set. */
drop miss.
call check mpgReadInfo('none.mp3', 'miss'), '2 not found'
call check symbol('MISS.TITLE') symbol('MISS.VALID'), 'LIT LIT'
address system 'mkdir -p adir'
call check mpgReadInfo('adir', 'miss'), '3 not a regular file'
call check symbol('MISS.SIZE'), 'LIT'
call writeFile 'empty.mp3', ''
call check mpgReadInfo('empty.mp3', 'e'), 0
call check e.valid e.size '['e.tags']', '2 0 []'

/* A path longer than 255 bytes: read whole, not cut. */
deep = 'd'
do i = 1 to 3; deep = deep'/'copies('x', 100); end
address system 'mkdir -p' deep
call writeFile deep'/song.mp3', tag || copies(frame, 20)
call check length(deep'/song.mp3') > 255, 1
call check mpgReadInfo(deep'/song.mp3', 'deep'), 0
call check deep.artist, 'Band'

/* Eight-bit text: auto, latin1, or a codepage. */
win = 'CBF3F7F8E8E520EFE5F1EDE8'x                    /* "Лучшие песни" in Windows-1251 */
v1 = 'TAG' || left(win, 30, '00'x) || copies('00'x, 95)
call writeFile 'v1.mp3', copies(frame, 5) || v1
call mpgReadInfo 'v1.mp3', 'a'
call check a.title, 'D09BD183D187D188D0B8D0B520D0BFD0B5D181D0BDD0B8'x
call check a.tags, 'ID3v1'
call mpgReadInfo 'v1.mp3', 'a', 'latin1'
call check a.title, 'C38BC3B3C3B7C3B8C3A8C3A520C3AFC3A5C3B1C3ADC3A8'x
call mpgReadInfo 'v1.mp3', 'a', 'KOI8R'
call check left(a.title, 2), 'D0BA'x                 /* 0xCB read as KOI8-R: к */
call mpgReadInfo 'v1.mp3', 'a', 1
call check a.title, 'D09BD183D187D188D0B8D0B520D0BFD0B5D181D0BDD0B8'x

/* A file decided as one: "ДДТ" in KOI8-R in the ID3v1 block, its title
   beside it; and UTF-8 bytes in the ID3v1 block (what some taggers write),
   read as UTF-8 with auto or utf8, as Latin-1 with latin1. */
ddt = 'E4E4F4'x; autumn = 'FBD4CF20D4C1CBCFC520CFD3C5CED8'x   /* "ДДТ", "Что такое осень" */
call writeFile 'koi.mp3', copies(frame, 5) || 'TAG' || left(autumn, 30, '00'x) || left(ddt, 30, '00'x) || copies('00'x, 65)
call mpgReadInfo 'koi.mp3', 'k'
call check k.artist, 'D094D094D0A2'x
call check k.title, cpConvert(autumn, 3, 'utf8')
kino = 'D09AD0B8D0BDD0BE'x                                 /* "Кино" in UTF-8 */
call writeFile 'u8.mp3', copies(frame, 5) || 'TAG' || left(kino, 30, '00'x) || copies('00'x, 95)
hows = 'auto utf8 UTF-8 4'
do i = 1 to words(hows)
  call mpgReadInfo 'u8.mp3', 'u', word(hows, i)
  call check word(hows, i) u.title, word(hows, i) kino
end
call check mpgWriteInfo('u8.mp3', 'u', 'how=utf8'), '0 unchanged'
call mpgReadInfo 'u8.mp3', 'u', 'latin1'
call check u.title, cpConvert(kino, 'latin1', 'utf8')

/* mpgListFiles: a folder with a link to another and a link back to itself,
   a file named outright, a path that is not there. */
address system 'mkdir -p lib/b other && ln -sfn ../other lib/o && ln -sfn .. lib/b/up'
call writeFile 'lib/b/2.mp3', 'x'; call writeFile 'lib/1.flac', 'x'; call writeFile 'other/3.ogg', 'x'
call writeFile 'lib/cover.jpg', 'x'
call check mpgListFiles('found.', 'lib/', 'v1.mp3', 'none'), 4
call check found.0 found.1 found.2 found.3 found.4, '4 lib/1.flac lib/b/2.mp3 lib/o/3.ogg v1.mp3'
call check found.problem.0, 2
call check found.problem.1, 'lib/b/up: a folder already listed as lib; not walked again'
call check found.problem.2, 'none: not found'
call writeFile 'lib/9.mp3', 'x'                        /* a folder's files before its folders */
call check mpgListFiles('found', 'lib') found.2, '4 lib/9.mp3'
call check try('mpgListFiles("found")'), 'ERROR 40'
call check try('mpgListFiles("", "lib")'), 'ERROR 40'

/* fields=: only the variables named are set; the others keep what the
   program had in them. */
drop only.
only.album = 'kept'
call check mpgReadInfo('song.mp3', 'only.', 'fields=title,ARTIST,duration'), 0
call mpgReadInfo 'song.mp3', 'every.'
call check only.title only.artist only.duration only.album symbol('only.format'),
  , every.title every.artist every.duration 'kept LIT'
call check try('mpgReadInfo("song.mp3", "s", "fields=title,nosuch")'), 'ERROR 40'

/* Incorrect calls. */
call check try('mpgReadInfo("song.mp3")'), 'ERROR 40'
call check try('mpgReadInfo("song.mp3", "s", "auto", 4)'), 'ERROR 40'
call check try('mpgReadInfo("song.mp3", "s", "latin2")'), 'ERROR 40'
call check try('mpgReadInfo("song.mp3", "a b")'), 'ERROR 40'
call finish

plain: procedure
  call mpgReadInfo 'song.mp3', ''
  return artist

syncsafe: procedure
  n = arg(1)
  return d2c(n % 2097152 // 128) || d2c(n % 16384 // 128) || d2c(n % 128 // 128) || d2c(n // 128)

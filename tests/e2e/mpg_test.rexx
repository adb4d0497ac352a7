/* Tags and frame headers of audio files built byte by byte. */
snt.checks = 0; snt.failed = 0
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs

frame = 'FFFB9064'x                          /* MPEG 1 layer 3, 128 kbit/s, 44100 Hz, joint stereo */
audio = frame || copies('55'x, 996)
tagBlock = 'TAG' || left('Title', 30, '00'x) || left('Artist', 30, '00'x) || left('', 30, ' '),
  || '1999' || left('Comment', 28, '00'x) || '0007'x || d2c(17)
call writeFile 'plain.mp3', audio
call writeFile 'tagged.mp3', audio || tagBlock
call writeFile 'riff.mp3', 'RIFF' || copies('00'x, 66) || frame || copies('00'x, 1000)
call writeFile 'riffnone.mp3', 'RIFF' || copies('00'x, 508) || '49443303'x || copies('00'x, 84) || frame || copies('00'x, 500)
call writeFile 'short.mp3', 'TAG' || copies('x', 97)
call writeFile 'mpeg2.mp3', 'FFF340C4'x || copies('00'x, 500)

/* Reading a tag and the header. */
t = mpgCreateTag('tagged.mp3', 1)
call check mpgGetTitle(t) || '/' || mpgGetGenre(t), '/0'   /* nothing before the first read */
call mpgGetHeader t, 'h'
call check h.bitrate h.samplerate h.channelmode h.size, '0 0 stereo 0'
call check mpgIsThereATag(t), 1                 /* answered from the file itself */
call check mpgReadTag(t), ''
call check mpgGetTitle(t), 'Title'
call check mpgGetArtist(t), 'Artist'
call check mpgGetAlbum(t), '?'
call check mpgGetYear(t), '1999'
call check mpgGetComment(t), 'Comment'         /* the track number behind it is ignored */
call check mpgGetGenre(t), 17
call check mpgGetHeader(t, 'hdr'), ''
call check hdr.bitrate hdr.samplerate hdr.mpegversion hdr.layer, '128 44100 16 3'
call check hdr.channelmode, 'joint stereo'
call check hdr.size hdr.riffheadersize, '1128 0'
call mpgGetHeader t, 'Hdr.'
call check symbol('HDR.RIFFHEADERSIZE'), 'VAR'
call mpgGetHeader t, ''
call check bitrate samplerate mpegversion layer size riffheadersize, '128 44100 16 3 1128 0'
call check channelmode, 'joint stereo'
drop bitrate
call check try('mpgGetHeader(t, "a b")'), 'ERROR 40'
call check symbol('BITRATE'), 'LIT'             /* the bad stem is refused, not mended */
parse version version
if pos('ooRexx', version) = 0 then do
  call mpgGetHeader t, copies('S', 255)
  call check value(copies('S', 255)), 0         /* every suffix lost: the RIFF size stays */
end
else /* ooRexx refuses variable names over 250 bytes */
  call check try('mpgGetHeader(t, copies("S", 255))'), 'ERROR 40'
call check mpgFreeTag(t), ''
call check try('mpgGetTitle(t)'), 'ERROR 40'

/* Other headers, RIFF files, short and missing files. */
call header 'mpeg2.mp3', '32 22050 32 3 single channel 504 0'
call header 'riff.mp3', '128 44100 16 3 joint stereo 1074 71'
call header 'riffnone.mp3', '24 11025 37 2 stereo 1104 510'
call header 'short.mp3', '0 12000 37 255 joint stereo -1 0'  /* "TAGx" decoded; too short for a tag */
call header 'missing.mp3', '0 11025 37 255 stereo -1 0'
t = mpgCreateTag('missing.mp3', 2)
call check mpgIsThereATag(t), 2
call mpgWriteTag t
call check stream('missing.mp3', 'c', 'query exists'), ''   /* never created */
call mpgFreeTag t

/* Setters cut to the field width; the file changes only through a write. */
t = mpgCreateTag('plain.mp3', 2)
call mpgSetTitle t, copies('T', 40)
call check mpgGetTitle(t), copies('T', 30)
call mpgSetYear t, '2000AD'
call check mpgGetYear(t), '2000'
genres = '300 44 -1 255 abc 0 17 17'
do i = 1 to words(genres) by 2
  call mpgSetGenre t, word(genres, i)
  call check mpgGetGenre(t), word(genres, i + 1)
end
call mpgSetGenre t, ''
call check mpgGetGenre(t), 0
call mpgSetGenre t, 17
call mpgSetArtist t, 'Someone'
call mpgSetAlbum t, ''
call mpgSetComment t, 'c'
call check readFile('plain.mp3'), audio
call check mpgWriteTag(t), ''
written = readFile('plain.mp3')
call check length(written), 1128
call check left(written, 1000), audio
call check substr(written, 1001), 'TAG' || left(copies('T', 30), 30) || left('Someone', 30, '00'x),
  || copies('00'x, 30) || '2000' || left('c', 30, '00'x) || d2c(17)
call mpgWriteTag t                              /* the second write replaces the block */
call check length(readFile('plain.mp3')), 1128
call mpgReadTag t
call check mpgGetAlbum(t) mpgGetArtist(t), '? Someone'
call mpgFreeTag t

/* A fresh object writes an empty tag; a read-only one writes nothing. */
call writeFile 'fresh.mp3', audio
t = mpgCreateTag('fresh.mp3', 2)
call mpgWriteTag t
call check substr(readFile('fresh.mp3'), 1001), 'TAG' || copies('00'x, 125)
call mpgFreeTag t
t = mpgCreateTag('tagged.mp3', 1)
call mpgReadTag t
call mpgSetTitle t, 'Changed'
call mpgWriteTag t
call check readFile('tagged.mp3'), audio || tagBlock
call check mpgIsThereATag(t), 2                 /* the stream failed for good */
call mpgFreeTag t
t = mpgCreateTag('short.mp3', '2')
call check mpgIsThereATag(t), 2
call mpgWriteTag t
call check length(readFile('short.mp3')), 228
call mpgFreeTag t

/* Opening modes: read as a byte; anything but 1 or 2 is refused. */
call check try('mpgCreateTag("plain.mp3", 3)'), 'ERROR 40'
call check try('mpgCreateTag("plain.mp3", "abc")'), 'ERROR 40'
t = mpgCreateTag('plain.mp3', 257)
call mpgSetTitle t, 'no'
call mpgWriteTag t
call check mpgIsThereATag(t), 2                 /* 257 opened for reading only */
call mpgFreeTag t
call writeFile 'child.rexx', "call RxFuncAdd 'mpgCreateTag', 'sonotag', 'mpgCreateTag';",
  "signal on syntax; call mpgCreateTag 'x', 3; exit 1; syntax: exit 0"
rexx = value('SNT_REXX', , 'ENVIRONMENT')
address system rexx './child.rexx > child.out'
call check rc, 0
call check readFile('child.out'), 'mpgCreateTag: Incorrect stream opening mode!' || '0d0a'x

/* Genre names and numbers. */
call check mpgGenreToString(17) mpgGenreToString(126), 'Rock Unknown'
call check mpgGenreToString(256) mpgGenreToString(''), 'Blues Blues'
call check mpgGenreToString(125), 'Dance Hall'
call check mpgStringToGenre('jazz+funk') mpgStringToGenre('Dance Hall'), '29 125'
call check mpgStringToGenre('Jazz Funk') mpgStringToGenre(' Rock') mpgStringToGenre(''), '255 255 255'
call check mpgStringToGenre('ROCK'), 17
/* Extensions: the ID3v1.1 track, and rewrites that keep what was not changed. */
v11 = 'TAG' || left('Title', 30, '00'x) || copies('00'x, 30) || left('Album', 30, '00'x) || '1999',
  || left('Note', 28, '00'x) || '00'x || d2c(9) || d2c(200)
call writeFile 'v11.mp3', copies('55'x, 500) || v11
t = mpgCreateTag('v11.mp3', 2)
call mpgReadTag t
call check mpgGetTrack(t) mpgGetArtist(t) mpgGetComment(t), '9 ? Note'
call mpgSetTitle t, 'New'
call mpgWriteTag t
call mpgFreeTag t
after = readFile('v11.mp3')
call check substr(after, 501 + 33, 30), copies('00'x, 30)   /* the blank artist stays blank, not "?" */
call check substr(after, 501 + 125, 3), '00'x || d2c(9) || d2c(200)   /* track and genre kept */
call check substr(after, 501 + 3, 4), 'New' || '00'x
t = mpgCreateTag('v11.mp3', 2)
call mpgReadTag t
call mpgSetTrack t, 12
call check mpgGetTrack(t), 12
call mpgWriteTag t
call mpgReadTag t
call check mpgGetTrack(t) mpgGetComment(t), '12 Note'
call mpgSetComment t, copies('c', 30)                /* a comment of 30 bytes leaves no room */
call mpgWriteTag t
call mpgReadTag t
call check mpgGetTrack(t) length(mpgGetComment(t)), '0 30'
call check try('mpgSetTrack(t)'), 'ERROR 40'
call check try('mpgGetTrack(t, 1)'), 'ERROR 40'
call mpgFreeTag t
call check try('mpgGetTrack(t)'), 'ERROR 40'
call finish
header: procedure expose snt.
  parse arg file, want
  t = mpgCreateTag(file, 1)
  call mpgReadTag t
  call mpgGetHeader t, 'p'
  call check p.bitrate p.samplerate p.mpegversion p.layer p.channelmode p.size p.riffheadersize, want
  call mpgFreeTag t
  return

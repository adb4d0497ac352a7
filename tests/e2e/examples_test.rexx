/* The example programs, run as a user runs them, on fixtures made here. */
call RxFuncAdd "sntLoadFuncs", "sonotag", "sntLoadFuncs"; call sntLoadFuncs
snt.checks = 0; snt.failed = 0
ex = value('SNT_SOURCE_DIR', , 'ENVIRONMENT') || '/examples'
rexx = value('SNT_REXX', , 'ENVIRONMENT')        /* the interpreter this run is under */
nl = '0d0a'x
frame = 'FFFB9064'x
tagged = frame || copies('55'x, 996) || 'TAG' || left('Song', 30, '00'x) || left('Band', 30, '00'x),
  || copies('00'x, 30) || '1999' || copies('00'x, 30) || d2c(17)

/* mp3tags: a table of every MP3 under a folder, progress for big folders. */
audio = copies(frame || copies('55'x, 413), 100)  /* 100 frames of 417 bytes: 2.6 seconds */
address system 'mkdir -p music/sub music/many'
call writeFile 'music/one.mp3', audio || substr(tagged, 1001)
call writeFile 'music/sub/two.MP3', audio
call writeFile 'music/notes.txt', 'not audio'
do i = 1 to 250
  call writeFile 'music/many/m'i'.mp3', frame || copies('00'x, 196)
end
address system 'SONOTAG_PROGRESS=1' rexx ex'/mp3tags.rexx music > tags.out 2> tags.err'
call check rc, 0
out = readFile('tags.out')
call check space(lineWith(out, 'music/one.mp3')), 'Band Song 0:03 128 ID3v1 music/one.mp3'
call check pos('no audio (none)', out) > 0, 1
call check pos('music/sub/two.MP3', out) > 0, 1
call check pos('notes.txt', out), 0
call check pos('252 audio files (2 mp3, 250 unknown): 1 with tags, 251 without, 0 unreadable, 250 without audio', out) > 0, 1
call check pos('0d'x || 'mp3tags: 200 of 252 files', readFile('tags.err')) > 0, 1
address system rexx ex'/mp3tags.rexx music > tags.out 2> tags.err'
call check readFile('tags.err'), ''                   /* no progress where nobody watches */
/* A link to the folder as the argument (with a "/"), a file named outright,
   a link back up inside, files of other formats read (empty ones of no
   known format), a path not there. */
address system 'mkdir -p tree/album && ln -sfn .. tree/album/up && ln -sfn ../music/sub tree/linked',
  '&& touch tree/album/1.flac tree/album/2.ogg tree/album/3.m4a && ln -sfn tree treelink'
address system rexx ex'/mp3tags.rexx treelink/ music/one.mp3 > tags.out 2> tags.err'
call check rc, 0                                    /* a link back up is no failure */
out = readFile('tags.out')
call check pos('treelink/linked/two.MP3', out) > 0 & pos('music/one.mp3', out) > 0, 1
call check pos('5 audio files (3 unknown, 2 mp3): 1 with tags, 4 without, 0 unreadable, 3 without audio', out) > 0, 1
call check pos('skipped treelink/album/up: a folder already listed', readFile('tags.err')) > 0, 1
/* A mixed folder, made by the real encoders: every format read and listed. */
address system 'mkdir -p mixed && sox -n -r 44100 -c 2 -b 16 mixed/t.wav synth 2 sine 440 2>/dev/null',
  '&& flac --silent -o mixed/a.flac mixed/t.wav && metaflac --set-tag=TITLE=Flac --set-tag=ARTIST=One mixed/a.flac',
  '&& oggenc --quiet -t Vorbis -a Two -o mixed/b.ogg mixed/t.wav',
  '&& opusenc --quiet --title Opus --artist Three mixed/t.wav mixed/c.opus',
  '&& ffmpeg -loglevel error -i mixed/t.wav -metadata title=Aac -metadata artist=Four mixed/d.m4a',
  '&& lame --quiet --tt Mpeg --ta Five mixed/t.wav mixed/e.mp3 && rm mixed/t.wav'
address system rexx ex'/mp3tags.rexx mixed > tags.out 2> tags.err'
call check rc, 0
out = readFile('tags.out')
call check pos('5 audio files (1 flac, 1 ogg-vorbis, 1 ogg-opus, 1 mp4, 1 mp3): 5 with tags, 0 without', out) > 0, 1
do i = 1 to 5
  call check space(subword(lineWith(out, word('a.flac b.ogg c.opus d.m4a e.mp3', i)), 1, 2)),
    , word('One Two Three Four Five', i) word('Flac Vorbis Opus Aac Mpeg', i)
end
address system rexx ex'/mp3tags.rexx --full mixed/a.flac > tags.out 2> tags.err'
call check pos('flac (flac), 44100 Hz, 2 channels, 16 bits,', readFile('tags.out')) > 0, 1
address system rexx ex'/mp3tags.rexx music/one.mp3 nowhere > tags.out 2> tags.err'
call check rc, 1
call check pos('mp3tags: skipped nowhere: not found', readFile('tags.err')) > 0, 1

/* mp3retag --v1: fields from the command line and from a control file into
   the ID3v1 block, as the program always did. */
call writeFile 'a.mp3', audio
call writeFile 'b.mp3', audio || substr(tagged, 1001)
address system rexx ex'/mp3retag.rexx --v1 artist=The New Band genre=jazz -- a.mp3 b.mp3 > retag.out'
call check rc, 0
call check tagOf('a.mp3'), 'The New Band|?|8'
call check tagOf('b.mp3'), 'The New Band|Song|8'
call writeFile 'tags.ctl', 'title "A Long Title Here"' || nl || 'genre 80' || nl || 'file a.mp3' || nl || 'file "gone.mp3"' || nl
address system rexx ex'/mp3retag.rexx --v1 control=tags.ctl > retag.out'
call check rc, 1
call check tagOf('a.mp3'), 'The New Band|A Long Title Here|80'
call check pos('mp3retag: gone.mp3: not found', readFile('retag.out')) > 0, 1
address system rexx ex'/mp3retag.rexx --v1 genre=NoSuchGenre -- a.mp3 > retag.out 2>&1'
call check rc, 2
address system rexx ex'/mp3retag.rexx --v2 title=x -- a.mp3 > retag.out 2>&1'
call check rc, 2
/* By default the fields go into the ID3v2 tag, what players show; a folder
   is taken whole; damaged files are refused untouched, with the reason. */
address system 'mkdir -p retag/sub'
call writeFile 'retag/sub/c.mp3', audio
call writeFile 'retag/d.flac', 'fLaC' || copies('00'x, 100)
call writeFile 'retag/e.mp3', 'fLaC' || copies('00'x, 100)
address system rexx ex'/mp3retag.rexx artist=Группа genre=Rock -- b.mp3 retag > retag.out'
call check rc, 1
call check mpgReadInfo('b.mp3', 'b') b.artist b.title b.genre b.tags, 0 'Группа Song Rock ID3v2.4 ID3v1'
call check mpgReadInfo('retag/sub/c.mp3', 'c') c.artist c.tags, 0 'Группа ID3v2.4'
out = readFile('retag.out')
call check pos('mp3retag: retag/e.mp3:', out) > 0 & pos('mp3retag: retag/d.flac:', out) > 0, 1
call check pos('4 files: 2 tagged, 0 unchanged, 2 failed', out) > 0, 1
call check readFile('retag/d.flac') readFile('retag/e.mp3'), 'fLaC' || copies('00'x, 100) 'fLaC' || copies('00'x, 100)

/* cpconv: detects KOI8-R and converts long lines whole, to UTF-8 by default. */
koi = 'F0D2C9D7C5D42C20CDC9D2'x                  /* "Привет, мир" */
win = 'CFF0E8E2E5F22C20ECE8F0'x
utf = 'D09FD180D0B8D0B2D0B5D1822C20D0BCD0B8D180'x
long = copies(koi' ', 60)                        /* 720 bytes */
call writeFile 'in.txt', koi || '0a'x || long || '0a'x
address system rexx ex'/cpconv.rexx in.txt out.txt > conv.out'
call check rc, 0
call check pos('detected as koi8r', readFile('conv.out')) > 0, 1
call check readFile('out.txt'), utf || '0a'x || copies(utf' ', 60) || '0a'x
address system rexx ex'/cpconv.rexx in.txt w.txt win1251 > conv.out'
call check readFile('w.txt'), win || '0a'x || copies(win' ', 60) || '0a'x
address system rexx ex'/cpconv.rexx in.txt dos.txt cp866 koi8r > conv.out'
call check readFile('dos.txt'), '8FE0A8A2A5E22C20ACA8E0'x || '0a'x || copies('8FE0A8A2A5E22C20ACA8E0'x' ', 60) || '0a'x
/* Any name cpConvert takes; what the target lacks is counted. */
call writeFile 'q.txt', '«Привет» — мир' || '0a'x
address system rexx ex'/cpconv.rexx q.txt q866.txt IBM866 utf-8 > conv.out 2> conv.err'
call check rc, 0
call check readFile('q866.txt'), '?' || '8FE0A8A2A5E2'x || '? ? ' || 'ACA8E0'x || '0a'x
call check pos('cpconv: 3 characters have no equivalent in cp866 and became "?"', readFile('conv.err')) > 0, 1
address system rexx ex'/cpconv.rexx q.txt q1.txt windows-1251 > conv.out 2> conv.err'
call check rc readFile('conv.err'), 0 ''                 /* Windows-1251 has all of them */
address system rexx ex'/cpconv.rexx q.txt q1.txt cp1252 > conv.out 2> conv.err'
call check rc, 2
/* From UTF-8, exactly: Ё and Ъ survive, which the classic tables change. */
call writeFile 'yo.txt', 'D081D09BD09AD09020D0AA'x  /* "ЁЛКА Ъ" */
address system rexx ex'/cpconv.rexx yo.txt yo.koi koi8r > conv.out'
call check rc, 0
call check pos('detected as utf8', readFile('conv.out')) > 0, 1
call check readFile('yo.koi'), 'B3ECEBE120FF'x
call writeFile 'yo.win', 'A8CBCAC020DA'x
address system rexx ex'/cpconv.rexx --classic yo.win yo.dos cp866 1 > conv.out'
call check rc, 0
call check readFile('yo.dos'), 'A88B8A80209A'x  /* the classic tables keep 0xA8 for Ё */
address system rexx ex'/cpconv.rexx yo.win yo.dos cp866 1 > conv.out'
call check readFile('yo.dos'), 'F08B8A80209A'x
/* Capitals alone are detected right now. */
call writeFile 'caps.txt', 'CAC8CDCE202D20C3D0D3CFCFC020CAD0CEC2C8'x  /* "КИНО - ГРУППА КРОВИ" */
address system rexx ex'/cpconv.rexx caps.txt caps.out > conv.out'
call check pos('detected as win1251', readFile('conv.out')) > 0, 1
/* Not Russian in any codepage: said so, nothing guessed. */
call writeFile 'latin.txt', 'Caf' || 'E9'x || ' del Mar - Se' || 'F1'x || 'or Garc' || 'ED'x || 'a' || '0a'x
address system rexx ex'/cpconv.rexx latin.txt latin.out > conv.out 2> conv.err'
call check rc, 1
call check pos('does not look like Russian', readFile('conv.err')) > 0, 1

/* render: the example of its own header, as printed there. */
call writeFile 'head.ctl', 'macros    "%ALBUM% %ARTIST%"' || nl || '%album%   "Greatest Hits"' || nl || '%artist%  "The Band"' || nl
call writeFile 'head.tpl', 'Album: %ALBUM% by %ARTIST%' || '0a'x
address system rexx ex'/render.rexx head.tpl head.ctl > head.out'
call check readFile('head.out'), 'Album: Greatest Hits by The Band' || '0a'x

/* render: macros from a control file, a row list and a long line. */
call writeFile 'album.ctl', 'macros "%ALBUM% %TOTAL%"' || nl || '%album% "Greatest Hits"' || nl,
  || '%total% 3600' || nl || 'row "First song"' || nl || 'row "Second song"' || nl
longLine = ''
do i = 1 to 50; longLine = longLine '%ALBUM%'; end
call writeFile 'album.tpl', '@center %ALBUM% 17' || '0a'x || '[%ALBUM%]' || '0a'x || '@@row %ROWNO%. %ROW%' || '0a'x,
  || '@numformat %TOTAL%' || '0a'x || 'Total: %TOTAL%' || '0a'x || strip(longLine) || '0a'x
address system rexx ex'/render.rexx album.tpl album.ctl > album.out'
call check rc, 0
out = readFile('album.out')
parse var out l1 '0a'x l2 '0a'x l3 '0a'x l4 '0a'x l5 '0a'x .
call check l1, '[  Greatest Hits  ]'
call check l2 '/' l3, '1. First song / 2. Second song'
call check l4, 'Total: 3,600'
want = ''
do i = 1 to 50; want = want '  Greatest Hits  '; end
call check l5, substr(want, 2)                  /* every name expanded, none cut */

/* ---- what users met on real runs ---- */
trace off                                       /* ooRexx traces failing commands */
address system 'mkdir -p adir && mkfifo afifo'
call writeFile 'unreadable.txt', 'x'
/* Inputs that are not readable files: a message and a failure at once
   (the FIFO would block a reader forever; the directory looped). */
do i = 1 to 3
  bad = word('adir afifo unreadable.txt', i)
  runas = ''
  if bad = 'unreadable.txt' then do
    runas = asNobody('unreadable.txt')
    if runas = 'unreachable' then do               /* the build lies where that user cannot go */
      say 'skipped: an unreadable input (no unprivileged user reaches' directory()')'
      iterate
    end
  end
  address system runas 'timeout 20' rexx ex'/cpconv.rexx' bad 'x.txt > bad.out 2> bad.err'
  call check rc <> 0 & rc <> 124, 1
  call check pos('not a readable file:' bad, readFile('bad.err')) > 0, 1
  address system runas 'timeout 20' rexx ex'/render.rexx' bad '> bad.out 2> bad.err'
  call check rc <> 0 & rc <> 124, 1
  call check pos('not a readable file:' bad, readFile('bad.err')) > 0, 1
end
call writeFile 'album2.tpl', 'x'
address system 'timeout 20' rexx ex'/render.rexx album2.tpl adir > bad.out 2> bad.err'
call check rc <> 0 & rc <> 124, 1
/* An output that cannot be written is an error, not "n lines written". */
do i = 1 to 3
  target = word('/nonexistent/out.txt adir /dev/full', i)
  address system rexx ex'/cpconv.rexx in.txt' target '> conv.out 2> conv.err'
  call check rc <> 0, 1
  call check pos('lines written', readFile('conv.out')), 0
  call check readFile('conv.err') <> '', 1
end
/* Line ends come out as they went in: CR LF, lone CR, and none at the end. */
call writeFile 'crlf.txt', koi || '0d0a'x || koi || '0d'x || koi
address system rexx ex'/cpconv.rexx crlf.txt crlf.out 1 3 > conv.out'
call check rc, 0
call check readFile('crlf.out'), win || '0d0a'x || win || '0d'x || win
address system rexx ex'/cpconv.rexx --classic crlf.txt crlf.out 1 3 > conv.out'
call check rc, 0
call check readFile('crlf.out'), win || '0d0a'x || win || '0d'x || win

/* The row macros end with the rows: later words keep "row" and "ROWNO". */
call writeFile 'rows.ctl', 'row "a"' || nl || 'row "b"' || nl
call writeFile 'rows.tpl', '@@row %ROWNO%=%ROW%' || '0a'x || 'throw tomorrow ROW ROWNO'
address system rexx ex'/render.rexx rows.tpl rows.ctl > rows.out'
call check rc, 0
call check readFile('rows.out'), '1=a' || '0a'x || '2=b' || '0a'x || 'throw tomorrow ROW ROWNO' || '0a'x

/* mp3retag: names with spaces are one file; a missing file is "not found". */
call writeFile 'My Song One.mp3', audio
call writeFile 'two  spaces.mp3', audio
address system rexx ex'/mp3retag.rexx --v1 title=Spaced -- My Song One.mp3 "two  spaces.mp3" a.mp3 > retag.out'
call check rc, 0
call check tagOf('My Song One.mp3'), '?|Spaced|0'
call check tagOf('two  spaces.mp3'), '?|Spaced|0'
call check pos('3 files: 3 tagged, 0 unchanged, 0 failed', readFile('retag.out')) > 0, 1
address system rexx ex'/mp3retag.rexx title=X -- missing.mp3 > retag.out'
call check rc, 1
call check pos('mp3retag: missing.mp3: not found', readFile('retag.out')) > 0, 1

/* Paths over 255 bytes are ordinary in deep Cyrillic folders. */
deep = 'music/deep'
do i = 1 to 3
  deep = deep'/'copies('D0BF'x, 45)             /* 90 bytes of Cyrillic a level */
end
address system 'mkdir -p "'deep'"'
call writeFile deep'/long.mp3', audio || substr(tagged, 1001)
call check length(deep'/long.mp3') > 255, 1
address system rexx ex'/mp3tags.rexx music > tags.out 2> tags.err'
call check rc, 0
out = readFile('tags.out')
call check pos('253 audio files (3 mp3, 250 unknown): 2 with tags, 251 without, 0 unreadable, 250 without audio', out) > 0, 1
address system rexx ex'/mp3retag.rexx --v1 album=Deep --' deep'/long.mp3 > retag.out'
call check rc, 0
call check pos('1 files: 1 tagged, 0 unchanged, 0 failed', readFile('retag.out')) > 0, 1

/* mp3fix: a tree tagged by real taggers with Windows-1251 and KOI8-R bytes. */
address system 'mkdir -p fix/sub && sox -n -r 44100 -c 2 fix/tone.wav synth 1 sine 440 2>/dev/null',
  '&& lame --quiet -b 128 fix/tone.wav fix/a.mp3 && cp fix/a.mp3 fix/sub/b.mp3 && cp fix/a.mp3 fix/c.mp3'
win = 'CBF3F7F8E8E520EFE5F1EDE8'x                         /* "Лучшие песни" */
k8 = 'E7D2D5D0D0C120CBD2CFD7C9'x                          /* "Группа крови" */
address system "id3v2 -t '"win"' -a '"'C0EBEBE020CFF3E3E0F7B8E2E0'x"' fix/a.mp3"
address system "id3v2 -1 -t '"k8"' -a '"'EBC9CECF'x"' fix/sub/b.mp3"
address system "mid3v2 -t 'Already fine' fix/c.mp3"
call writeFile 'fix/broken.mp3', copies('not audio ', 50)
call writeFile 'fix/broken2.mp3', 'TAG' || left(win, 30, '00'x) || copies('00'x, 95)
address system rexx ex'/mp3fix.rexx fix > fix.out 2> fix.err'
call check rc, 0                                    /* a dry run writes nothing, so nothing fails */
out = readFile('fix.out')
call check pos('TIT2' copies(' ', 12) || 'C38BC3B3C3B7C3B8C3A8C3A520C3AFC3A5C3B1C3ADC3A8'x '-> Лучшие песни', out) > 0, 1
call check pos('fix: album in Windows-1251 (100 % sure', out) > 0, 1
call check pos('-> Группа крови', out) > 0, 1
call check pos('6 files seen, 3 to fix, 2 already fine, 1 not audio, 0 failed', out) > 0, 1
call check pos('Nothing was changed', out) > 0, 1
address system rexx ex'/mp3fix.rexx --apply fix > fix.out 2> fix.err'
call check rc, 1                                    /* broken2.mp3 has no audio to put a tag before */
out = readFile('fix.out')
call check pos('6 files seen, 2 fixed, 2 already fine, 1 not audio, 1 failed', out) > 0, 1
call check pos('failed: fix/broken2.mp3: not an MPEG audio file', out) > 0, 1
/* mutagen reads the right Russian text now. */
address system '/usr/bin/python3 -c "import mutagen.id3,sys; [print(mutagen.id3.ID3(f)[k].text[0]) for f in sys.argv[1:] for k in (''TIT2'',''TPE1'')]"',
  'fix/a.mp3 fix/sub/b.mp3 > fix.mutagen'
call check readFile('fix.mutagen'), 'Лучшие песни' || '0a'x || 'Алла Пугачёва' || '0a'x || 'Группа крови' || '0a'x || 'Кино' || '0a'x
address system rexx ex'/mp3fix.rexx fix > fix.out 2> fix.err'
call check pos('6 files seen, 1 to fix, 4 already fine, 1 not audio', readFile('fix.out')) > 0, 1   /* only broken2 is left */

/* mp3fix decides per album: "ЛЮБЭ" in KOI8-R, alone in its file, reads as
   Windows-1251 on its own; beside the album's KOI8-R titles it is right.
   UTF-8 bytes in the ID3v1 block (what ffmpeg -write_id3v1 writes) become
   a labelled UTF-8 frame; a French title stays Latin-1; the comment keeps
   its language. */
address system 'mkdir -p alb && cp fix/a.mp3 alb/1.mp3 && cp fix/a.mp3 alb/2.mp3 && cp fix/a.mp3 alb/3.mp3',
  '&& cp fix/a.mp3 alb/4.mp3 && mid3v2 --delete-all alb/1.mp3 alb/2.mp3 alb/3.mp3 alb/4.mp3 >/dev/null'
address system "id3v2 -a '"'ECE0E2FC'x"' alb/1.mp3"                        /* "ЛЮБЭ" */
address system "id3v2 -a '"'ECE0E2FC'x"' -t '"'EBCFCDC2C1D4'x"' -A '"'FAC1D2D1C4CBC1'x"' alb/2.mp3" /* "Комбат", "Зарядка" */
address system 'ffmpeg -loglevel error -y -i fix/tone.wav -metadata title=Кино -write_id3v1 1 alb/3.mp3 && id3v2 -d alb/3.mp3 >/dev/null'
address system "id3v2 -t '"'C020746F69'x"' -c ':"'EBCFCDC2C1D4'x":rus' alb/4.mp3"  /* "À toi"; a comment */
address system rexx ex'/mp3fix.rexx alb > fix.out 2> fix.err'
out = readFile('fix.out')
call check pos('alb: album in KOI8-R', out) > 0, 1
call check pos('alb/1.mp3' || '0a'x || '  TPE1' copies(' ', 12) || cpConvert('ECE0E2FC'x, 'latin1', 'utf8') '-> ЛЮБЭ', out) > 0, 1
call check pos('-> Кино', out) > 0 & pos('toi ->', out) = 0, 1
address system rexx ex'/mp3fix.rexx --per-file alb > fix.out 2> fix.err'
out = readFile('fix.out')
call check pos('alb/1.mp3 (Windows-1251,', out) > 0 & pos('alb/2.mp3 (KOI8-R, 100 % sure)', out) > 0, 1
address system rexx ex'/mp3fix.rexx --from=koi8r alb/1.mp3 > fix.out 2> fix.err'
call check pos('-> ЛЮБЭ', readFile('fix.out')) > 0, 1
/* Options are checked before anything is written; a typo is an error. */
before = readFile('alb/1.mp3')
do o = 1 to 4
  opt = word('--aply --v1=utf8 --from=cp1252 --v1=', o)
  address system rexx ex'/mp3fix.rexx --apply' opt 'alb > fix.out 2> fix.err'
  call check opt rc, opt 2
end
call check readFile('alb/1.mp3') == before, 1
address system rexx ex'/mp3fix.rexx --apply alb > fix.out 2> fix.err'
call check rc, 0
call check pos('4 files seen, 4 fixed, 0 already fine, 0 not audio, 0 failed', readFile('fix.out')) > 0, 1
address system '/usr/bin/python3 -c "import mutagen.id3,sys; t=[mutagen.id3.ID3(f) for f in sys.argv[1:]];',
  'print(t[0][''TPE1''].text[0], t[1][''TIT2''].text[0], t[1][''TALB''].text[0], t[2][''TIT2''].text[0], int(t[2][''TIT2''].encoding),',
  't[3][''TIT2''].text[0], t[3].getall(''COMM'')[0].lang, t[3].getall(''COMM'')[0].text[0])"',
  'alb/1.mp3 alb/2.mp3 alb/3.mp3 alb/4.mp3 > fix.mutagen'
call check readFile('fix.mutagen'), 'ЛЮБЭ Комбат Зарядка Кино 3 À toi rus Комбат' || '0a'x

/* covers: a real JPEG in one file of an album saved beside it and added to
   the file without one; mp3tags --full lists every field and picture. */
address system 'mkdir -p art/album art/empty && ffmpeg -loglevel error -f lavfi -i testsrc=s=160x120',
  '-frames:v 1 art/front.jpg && cp fix/tone.wav art/ && lame --quiet -b 128 art/tone.wav art/album/1.mp3',
  '&& cp art/album/1.mp3 art/album/2.mp3 && cp art/album/1.mp3 art/empty/3.mp3',
  '&& mid3v2 -t One --TPE2 "Various" --TXXX "CATALOGNUMBER:CAT 7" -p art/front.jpg:Front:3:image/jpeg art/album/1.mp3',
  '&& mid3v2 -t Two -p "art/front.jpg:Back:4:image/jpeg" art/album/2.mp3'
front = readFile('art/front.jpg')
before = readFile('art/album/2.mp3')
address system rexx ex'/covers.rexx --add art > covers.out 2> covers.err'
call check rc, 0
out = readFile('covers.out')
call check pos('art/album: would save cover.jpg ('length(front) 'bytes) from 1.mp3', out) > 0, 1
call check pos('would add cover.jpg to 2.mp3', out) > 0, 1
call check pos('art/empty: no cover in its files and no cover file', out) > 0, 1
call check stream('art/album/cover.jpg', 'c', 'query exists') || (readFile('art/album/2.mp3') == before), '1'
address system rexx ex'/covers.rexx --apply --add art > covers.out 2> covers.err'
call check rc, 0
call check readFile('art/album/cover.jpg') == front, 1
call check mpgReadInfo('art/album/2.mp3', 'pic', 'pictures'), 0
call check pic.picture.0 pic.picture.1.type pic.picture.1.desc pic.picture.2.type pic.picture.2.size,
  , 2 4 'Back' 3 length(front)
call check mpgReadPicture('art/album/2.mp3', 2, 'again.jpg') (readFile('again.jpg') == front), '0 1'
address system rexx ex'/covers.rexx --apply --add art > covers.out 2> covers.err'
call check pos('0 covers saved, 1 had a cover file, 1 without any cover; 0 files given a cover', readFile('covers.out')) > 0, 1
/* covers over FLAC and Opus files: the cover saved from the FLAC file's
   picture block, and given to the Opus file (a METADATA_BLOCK_PICTURE
   entry of its comment); the FLAC file stays as it was. */
address system 'mkdir -p lossless && flac --silent -o lossless/1.flac art/tone.wav',
  '&& metaflac --import-picture-from="3|image/jpeg|Front||art/front.jpg" lossless/1.flac',
  '&& opusenc --quiet --discard-pictures lossless/1.flac lossless/2.opus'
flacBefore = readFile('lossless/1.flac'); opusBefore = readFile('lossless/2.opus')
address system rexx ex'/covers.rexx --apply --add lossless > covers.out 2> covers.err'
call check rc, 0
out = readFile('covers.out')
call check pos('lossless: saved cover.jpg ('length(front) 'bytes) from 1.flac', out) > 0, 1
call check pos('added cover.jpg to 2.opus', out) > 0, 1
call check readFile('lossless/cover.jpg') == front, 1
call check (readFile('lossless/1.flac') == flacBefore) (readFile('lossless/2.opus') == opusBefore), '1 0'
call check mpgReadInfo('lossless/2.opus', 'pic', 'pictures') pic.picture.0 pic.picture.1.type pic.picture.1.size,
  , 0 1 3 length(front)
call check mpgReadPicture('lossless/2.opus', 1, 'opus.jpg') (readFile('opus.jpg') == front), '0 1'
address system rexx ex'/covers.rexx --aply art > covers.out 2> covers.err'
call check rc, 2
address system rexx ex'/mp3tags.rexx --full art > tags.out 2> tags.err'
call check rc, 0
out = readFile('tags.out')
call check pos('ALBUMARTIST  Various', out) > 0, 1
call check pos('TXXX "CATALOGNUMBER"', out) > 0 & pos('CAT 7', out) > 0, 1
call check pos('1: back cover (4), image/jpeg,' length(front) 'bytes, "Back"', out) > 0, 1
call check pos('2: front cover (3), image/jpeg,' length(front) 'bytes, "Front cover"', out) > 0, 1
address system rexx ex'/mp3tags.rexx --fulll art > tags.out 2> tags.err'
call check rc, 2

/* Regina's /usr/bin/rexx is a static build that cannot load libraries:
   the examples say so, rather than blame the library's path. */
address system '/usr/bin/rexx' ex'/mp3tags.rexx music > static.out 2>&1'
call check rc, 3
call check pos('this REXX cannot load function libraries', readFile('static.out')) > 0, 1

/* Each example tells its use with --help (and exits 0), and on a wrong
   command line (exit 2) the way to call it. */
do i = 1 to 6
  name = word('cpconv mp3tags mp3retag render mp3fix covers', i)
  address system 'cd "'ex'" && 'rexx' ./'name'.rexx --help > "'directory()'/usage.out"'
  call check name rc, name 0
  call check name left(readFile('usage.out'), 7), name 'usage: '
  address system 'cd "'ex'" && 'rexx' ./'name'.rexx > "'directory()'/usage.out" 2>&1'
  call check name rc (pos('usage: ', readFile('usage.out')) > 0), name 2 1
end
call finish

/* A command prefix that runs as an unprivileged user: root reads any file. */
asNobody: procedure
  parse arg file
  address system 'chmod 000' file
  if userid() = 'root' | value('USER', , 'ENVIRONMENT') = 'root' then do
    address system 'setpriv --reuid=65534 --regid=65534 --clear-groups test -x "'directory()'"'
    if rc <> 0 then return 'unreachable'
    return 'setpriv --reuid=65534 --regid=65534 --clear-groups env LD_LIBRARY_PATH="'value('LD_LIBRARY_PATH', , 'ENVIRONMENT')'"'
  end
  return ''

tagOf: procedure
  parse arg name
  t = mpgCreateTag(name, 1)
  call mpgReadTag t
  r = mpgGetArtist(t) || '|' || mpgGetTitle(t) || '|' || mpgGetGenre(t)
  call mpgFreeTag t
  return r

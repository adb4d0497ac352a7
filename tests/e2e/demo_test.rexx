/* The demo runs from its own folder and shows every family at work. */
snt.checks = 0; snt.failed = 0
root = value('SNT_SOURCE_DIR', , 'ENVIRONMENT')
address system 'cd "'root'/examples" && regina ./demo.rexx > "'directory()'/demo.out" 2>&1'
call check rc, 0
out = readFile('demo.out')
want = 'read back: The Examples - Demo Song (2026, Electronic)|[Demo Song   ] [5,120K] played 1,234,567 times',
  || '|mpgReadInfo: 10 frames, 0.261 s, MPEG 1 layer 3, 128 kbit/s|library /srv/music/library|playlist 2: Evening mix|detected as KOI8-R|capitals detected as Windows-1251|in UTF-8: КИНО - ГРУППА КРОВИ'
want = want || '|a band name alone detected as Windows-1251, beside its title as KOI8-R: ЛЮБЭ'
do while want <> ''
  parse var want piece '|' want
  call check pos(piece, out) > 0, 1
end
/* From a folder it cannot write in, the demo runs all the same (its files
   go in a temporary folder); with no temporary folder, it says so and fails. */
address system 'cd /proc && regina "'root'/examples/demo.rexx" > "'directory()'/demo.out" 2>&1'
call check rc, 0
call check pos('mpgReadInfo: 10 frames', readFile('demo.out')) > 0, 1
address system 'TMPDIR=/nonexistent regina "'root'/examples/demo.rexx" > "'directory()'/demo.out" 2>&1'
call check rc, 1
call check pos('demo: cannot make a temporary folder', readFile('demo.out')) > 0, 1

/* The README's first script, as printed, on an MP3 with an ID3v2 tag only
   (made by ffmpeg, as most files today): it shows the artist and title. */
readme = readFile(root'/README.md')
parse var readme '## A first script' '```rexx' '0a'x first '```'
call writeFile 'first.rexx', first
address system 'ffmpeg -loglevel error -y -f lavfi -i sine=d=1 -metadata artist=Кино -metadata title="Группа крови"',
  '-c:a libmp3lame song.mp3 && regina ./first.rexx > first.out 2>&1'
call check rc, 0
call check left(readFile('first.out'), length('Кино - Группа крови (mp3, 1.')), 'Кино - Группа крови (mp3, 1.'
/* A text file named .mp3 is no audio; without the library, one line says so. */
address system 'cp song.mp3 real.mp3 && echo text > song.mp3 && regina ./first.rexx > first.out 2>&1'
call check rc readFile('first.out'), 0 'song.mp3: no audio in it' || '0a'x
address system 'env -u LD_LIBRARY_PATH -u LD_PRELOAD regina ./first.rexx > first.out 2>&1'
call check rc readFile('first.out'), 3 'the sonotag library cannot be loaded: install it, or set LD_LIBRARY_PATH' || '0a'x
address system 'cp real.mp3 song.mp3'

/* The guide's ooRexx lines, as printed, under ooRexx with the package
   found beside the library. */
readme = readFile(root'/docs/guide.md')
parse var readme 'require the package instead' '```rexx' '0a'x pkg '```'
call writeFile 'pkg.rexx', pkg
libdir = value('LD_LIBRARY_PATH', , 'ENVIRONMENT')
parse var libdir libdir ':'
address system 'REXX_PATH="'libdir'"' root'/tests/e2e/oorexx-run.sh /opt/oorexx/bin/rexx ./pkg.rexx > pkg.out 2>&1'
call check rc, 0
call check readFile('pkg.out'), 'Кино - Группа крови' || '0a'x
call finish

/* The sonotag command as people run it: its subcommands on a mixed folder
   made by the real encoders and taggers, read back by mutagen. */
call RxFuncAdd "sntLoadFuncs", "sonotag", "sntLoadFuncs"; call sntLoadFuncs
snt.checks = 0; snt.failed = 0
src = value('SNT_SOURCE_DIR', , 'ENVIRONMENT')
cmd = 'SONOTAG_REXX="'value('SNT_REXX', , 'ENVIRONMENT')'"' src'/tools/sonotag'
call writeFile 'tags.py', 'import mutagen, sys' || '0a'x,
  || 'for f in sys.argv[1:]:' || '0a'x,
  || '    m = mutagen.File(f, easy=True)' || '0a'x,
  || '    print(f, "|".join(k + "=" + ",".join(m.get(k, [])) for k in ("title", "artist", "albumartist", "genre", "tracknumber", "comment")))' || '0a'x
address system 'mkdir -p mixed && sox -n -r 44100 -c 2 -b 16 t.wav synth 1 sine 440 2>/dev/null',
  '&& flac --silent -o mixed/a.flac t.wav && metaflac --set-tag=TITLE="The Dark Side of the Moon, Part One" --set-tag=ARTIST=One --set-tag=COMMENT=old mixed/a.flac',
  '&& oggenc --quiet -t Vorbis -a Two -o mixed/b.ogg t.wav',
  '&& opusenc --quiet --title Opus --artist Three t.wav mixed/c.opus',
  '&& ffmpeg -loglevel error -i t.wav -metadata title=Aac -metadata artist=Four mixed/d.m4a',
  '&& lame --quiet --tt ''Mpeg, quoted "here"'' --ta Five t.wav "mixed/e f.mp3"'

/* --help everywhere, exit 0; a wrong subcommand or option, exit 2. */
address system cmd '--help > help.out'
call check rc (pos('tags     list the files', readFile('help.out')) > 0), '0 1'
do i = 1 to 5
  sub = word('tags fix retag covers conv', i)
  address system cmd sub '--help > help.out'
  call check sub rc left(readFile('help.out'), length('usage: sonotag' sub)), sub 0 'usage: sonotag' sub
end
address system cmd 'tag mixed > bad.out 2>&1'
call check rc, 2
address system cmd 'tags --cvs mixed > bad.out 2>&1'
call check rc (pos('usage: sonotag tags', readFile('bad.out')) > 0), '2 1'

/* tags: whole values in the table; CSV and JSON that real parsers read,
   with every variable; --fields. */
address system cmd 'tags mixed > tags.out 2> tags.err'
call check rc readFile('tags.err'), 0 ''
call check pos('The Dark Side of the Moon, Part One', readFile('tags.out')) > 0, 1
call writeFile 'readcsv.py', 'import csv, sys' || '0a'x || 'rows = list(csv.reader(open(sys.argv[1], newline="")))' || '0a'x,
  || 'print(len(rows), len(rows[0]), rows[0][0], rows[0][1], rows[0][-1])' || '0a'x,
  || 'for r in rows[1:]: print(r[0], "|", r[1], "|", r[2])' || '0a'x
address system cmd 'tags --csv mixed > tags.csv && /usr/bin/python3 readcsv.py tags.csv > csv.out'
call check rc, 0
out = readFile('csv.out')
call check lineWith(out, '6 '), '6 33 FILE TITLE SIZE'
call check lineWith(out, 'e f.mp3'), 'mixed/e f.mp3 | Mpeg, quoted "here" | Five'
call check lineWith(out, 'a.flac'), 'mixed/a.flac | The Dark Side of the Moon, Part One | One'
call writeFile 'readjson.py', 'import json, sys' || '0a'x,
  || 'for l in open(sys.argv[1]): d = json.loads(l); print(len(d), d["file"], d["title"], d["duration"])' || '0a'x
address system cmd 'tags --json mixed > tags.json && /usr/bin/python3 readjson.py tags.json > json.out'
call check rc, 0
call mpgReadInfo 'mixed/e f.mp3', 'm'
call check lineWith(readFile('json.out'), 'e f.mp3'), '33 mixed/e f.mp3 Mpeg, quoted "here"' m.duration
call check countOf('0a'x, readFile('json.out')), 5
address system cmd 'tags --json --fields=artist,file mixed > tags.json'
call check lineWith(readFile('tags.json'), 'c.opus'), '{"artist": "Three", "file": "mixed/c.opus"}'
address system cmd 'tags --fields=nosuch mixed > bad.out 2>&1'
call check rc, 2
address system cmd 'tags --full mixed/b.ogg > full.out'
call check pos('vorbis (vorbis), 44100 Hz, 2 channels, 1', readFile('full.out')) > 0, 1   /* no bits: no empty word */

/* retag: every format, every field; a dry run shows and changes nothing;
   a second run counts the files unchanged; an empty value removes. */
before = readFile('mixed/b.ogg')
address system cmd 'retag --dry-run artist=The New Band genre=Synthpop comment= -- mixed > retag.out'
call check rc, 0
out = readFile('retag.out')
call check readFile('mixed/b.ogg') == before, 1
call check pos('  artist       "Two" -> "The New Band"', out) > 0, 1
call check pos('  comment      "old" -> (none)', out) > 0, 1
call check pos('5 files: 5 to change, 0 unchanged, 0 cannot be read', out) > 0, 1
address system cmd 'retag artist=The New Band albumartist=Various Artists genre=Synthpop track=3 comment= -- mixed > retag.out'
call check rc, 0
call check pos('5 files: 5 tagged, 0 unchanged, 0 failed', readFile('retag.out')) > 0, 1
address system '/usr/bin/python3 tags.py mixed/a.flac mixed/b.ogg mixed/c.opus mixed/d.m4a "mixed/e f.mp3" > mutagen.out'
out = readFile('mutagen.out')
do i = 1 to 5
  f = word('a.flac b.ogg c.opus d.m4a e', i)
  parse value lineWith(out, f) with . '|' rest
  call check f translate(rest, ' ', '|'), f 'artist=The New Band albumartist=Various Artists genre=Synthpop tracknumber=3 comment='
end
address system cmd 'retag artist=The New Band genre=Synthpop -- mixed > retag.out'
call check pos('5 files: 0 tagged, 5 unchanged, 0 failed', readFile('retag.out')) > 0, 1
address system cmd 'retag --sync=0 composer=A composer whose name makes every tag grow a lot' copies('x', 3000) '-- mixed > retag.out'
call check pos('5 files: 5 tagged, 0 unchanged, 0 failed', readFile('retag.out')) > 0, 1
call check mpgReadInfo('mixed/b.ogg', 'r') r.composer, 0 'A composer whose name makes every tag grow a lot' copies('x', 3000)

/* fix: text a tagger re-saved as UTF-16 (every character below 256), an
   8-bit frame, a Vorbis comment, user texts and lyrics; the undo file puts
   the old values back; --v1 rewrites an ID3v1 block of UTF-8 bytes once
   the ID3v2 text is right. */
call writeFile 'moj.py', 'import sys, shutil' || '0a'x,
  || 'from mutagen.id3 import ID3, TIT2, TPE1, TALB, TXXX, USLT, COMM' || '0a'x,
  || 'from mutagen.flac import FLAC' || '0a'x,
  || 'm = lambda s: s.encode("cp1251").decode("latin1")' || '0a'x,
  || 't = ID3()' || '0a'x,
  || 't.add(TIT2(encoding=1, text=m("Лучшие песни"))); t.add(TPE1(encoding=1, text=m("Кино")))' || '0a'x,
  || 't.add(TALB(encoding=0, text=m("Группа крови"))); t.add(TXXX(encoding=1, desc="MOOD", text=m("Грустное настроение")))' || '0a'x,
  || 't.add(USLT(encoding=1, lang="rus", desc="", text=m("Песня без слов\nвторая строка"))); t.add(COMM(encoding=1, lang="rus", desc="", text="Björk"))' || '0a'x,
  || 't.save(sys.argv[1], v2_version=3, v1=2)' || '0a'x,
  || 'f = FLAC(sys.argv[2]); f["title"] = m("Звезда по имени Солнце"); f["artist"] = m("Кино"); f.save()' || '0a'x
address system 'mkdir -p ru && lame --quiet t.wav ru/1.mp3 && flac --silent -o ru/2.flac t.wav && /usr/bin/python3 moj.py ru/1.mp3 ru/2.flac'
mp3Before = readFile('ru/1.mp3'); flacBefore = readFile('ru/2.flac')
/* tags --full shows what players that trust the label show beside what is read. */
address system cmd 'tags --full ru/1.mp3 > full.out'
out = readFile('full.out')
call check pos('ALBUM        Группа крови', out) > 0, 1
call check pos('labelled Latin-1:' cpConvert(cpConvert('Группа крови', 'utf8', 1), 'latin1', 'utf8'), out) > 0, 1
address system cmd 'fix ru > fix.out 2> fix.err'
call check rc readFile('fix.err'), 0 ''
out = readFile('fix.out')
call check pos('ru: album in Windows-1251', out) > 0, 1
call check pos('-> Лучшие песни', out) > 0 & pos('-> Грустное настроение', out) > 0 & pos('-> Песня без слов ...', out) > 0, 1
call check (pos('-> Звезда по имени Солнце', out) > 0) pos('Björk', out), 1 0
call check pos('ID3v1 block   stays as it is', out) > 0, 1
call check pos('2 files seen, 2 to fix', out) > 0, 1
call check (readFile('ru/1.mp3') == mp3Before) (readFile('ru/2.flac') == flacBefore), '1 1'
address system 'rm -f *.undo;' cmd 'fix --apply ru > fix.out 2> fix.err'
call check rc, 0
call check pos('2 files seen, 2 fixed', readFile('fix.out')) > 0, 1
address system '/usr/bin/python3 tags.py ru/1.mp3 ru/2.flac > mutagen.out'
out = readFile('mutagen.out')
call check lineWith(out, '1.mp3'), 'ru/1.mp3 title=Лучшие песни|artist=Кино|albumartist=|genre=|tracknumber=|comment='
call check lineWith(out, '2.flac'), 'ru/2.flac title=Звезда по имени Солнце|artist=Кино|albumartist=|genre=|tracknumber=|comment='
call check mpgReadInfo('ru/1.mp3', 'r', 'frames') r.lyrics r.frame.5.text, 0 'Песня без слов' || '0a'x || 'вторая строка Грустное настроение'
address system 'ls *.undo > undo.name'
undo = strip(readFile('undo.name'), 'T', '0a'x)
address system cmd 'fix --undo' undo '> undo.out'
call check rc (pos('2 files put back, 0 failed', readFile('undo.out')) > 0), '0 1'
call check mpgReadInfo('ru/2.flac', 'r') r.title, 0 cpConvert(cpConvert('Звезда по имени Солнце', 'utf8', 1), 'latin1', 'utf8')
address system cmd 'fix --apply ru > fix.out'
call check pos('2 fixed', readFile('fix.out')) > 0, 1
address system cmd 'fix --apply --v1=1251 ru > fix.out'
call check rc (pos('ID3v1 block   rewritten in Windows-1251', readFile('fix.out')) > 0), '0 1'
call check left(right(readFile('ru/1.mp3'), 128), 33) == 'TAG' || left(cpConvert('Лучшие песни', 4, 1), 30, '00'x), 1
address system cmd 'fix --apply --v1=1251 ru > fix.out'
call check pos('2 files seen, 0 fixed, 2 already fine', readFile('fix.out')) > 0, 1

/* CP866 bytes that happen to be well-formed UTF-8 ("Ёлка" is one CJK
   character): read as CP866 beside the file's other text; the text shown
   before the fix has no control characters. */
address system 'mkdir -p dos && lame --quiet t.wav dos/1.mp3'
call writeFile 'dos.py', 'import sys' || '0a'x || 'from mutagen.id3 import ID3, TIT2, TALB' || '0a'x,
  || 't = ID3(); t.add(TALB(encoding=0, text="Ёлка".encode("cp866").decode("latin1")))' || '0a'x,
  || 't.add(TIT2(encoding=0, text="Новогодняя песня".encode("cp866").decode("latin1"))); t.save(sys.argv[1])' || '0a'x
address system '/usr/bin/python3 dos.py dos/1.mp3'
call check mpgReadInfo('dos/1.mp3', 'r') r.album r.title, 0 'Ёлка Новогодняя песня'
address system cmd 'fix dos > fix.out'
out = readFile('fix.out')
call check pos('-> Новогодняя песня', out) > 0, 1
controls = verify(out, xrange('00'x, '09'x) || xrange('0b'x, '1f'x), 'M')
do c = 128 to 159                                       /* U+0080-U+009F in UTF-8 */
  controls = controls + pos('c2'x || d2c(c), out)
end
call check controls, 0

/* No trace of commands on standard error: a name with spaces, a missing one. */
address system cmd 'tags mixed/e f.mp3 nowhere > tags.out 2> tags.err'
call check rc, 1
call check readFile('tags.err'), 'sonotag tags: skipped nowhere: not found' || '0a'x

/* conv: --from and --to in iconv's order; the older order kept. */
call writeFile 'k.txt', 'F0D2C9D7C5D4'x || '0a'x          /* "Привет" in KOI8-R */
address system cmd 'conv --from koi8r --to cp866 k.txt d.txt > conv.out'
call check rc readFile('d.txt'), 0 '8FE0A8A2A5E2'x || '0a'x
address system cmd 'conv k.txt w.txt win1251 koi8r > conv.out'
call check rc readFile('w.txt'), 0 'CFF0E8E2E5F2'x || '0a'x
call finish

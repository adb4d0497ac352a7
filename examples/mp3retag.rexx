/* usage: sonotag retag [--dry-run] [--sync=0] [--v1] [field=value ...] [control=FILE] -- PATH ...
   (also: regina ./mp3retag.rexx [OPTIONS] field=value ... -- PATH ...)

   Sets tag fields of many audio files at once: the files named, and every
   audio file under the folders named. Every format the library writes
   takes them in its own tag (MP3's ID3v2, FLAC's and Ogg's Vorbis comment,
   MP4's items), through mpgWriteInfo: every other field, picture and the
   audio keep their bytes. A file of a format the library does not write is
   refused with the reason, never changed.

   Fields: title, artist, album, albumartist, date, year, track, tracks,
   disc, discs, genre (any text), comment, composer, bpm, compilation (1 or
   0), lyrics. A value runs up to the next field= word, so it may hold
   spaces; an empty value (comment=) removes the field:
       sonotag retag artist=The Band genre=Synthpop comment= -- ~/Music/Band
   --dry-run   show each file's old and new values; nothing is written
   --sync=0    for a large batch: a file replaced by a new one is not made
               to outlive a power cut at once (mpgWriteInfo's sync=0): an
               edit of the last seconds may be lost to one, never a file
   --v1        write the ID3v1 block of MP3 files instead, as older versions
               of this program did (title, artist, album, year, comment and
               an ID3v1 genre name or number; 30 bytes a field)
   control=FILE   the fields from a control file instead, one key a field;
               repeated "file" keys add files (names with spaces in quotes):
                   artist "The Band"
                   genre  Rock
                   file   "01 First Song.mp3"
   --help      this text

   The shell hands REXX one line of words, so a file name with spaces is
   found again by joining the words after "--" until they name an existing
   file; a name in double quotes is taken as it stands. A file whose fields
   already hold the values is counted unchanged and keeps its bytes.
   Exit status: 0 when every file was tagged or already right, 1 when any
   was not (each named with its reason), 2 on a wrong command line, 3 when
   the library cannot be loaded.                                             */
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
command = value('SONOTAG_COMMAND', , 'ENVIRONMENT')
if command = '' then command = 'mp3retag'
parse arg options ' -- ' names
if names = '' & pos(' -- ', ' 'arg(1)' ') = 0 then parse arg options
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */

fields = 'TITLE ARTIST ALBUM ALBUMARTIST DATE YEAR TRACK TRACKS DISC DISCS GENRE COMMENT COMPOSER',
  'BPM COMPILATION LYRICS'
v1Fields = 'TITLE ARTIST ALBUM YEAR COMMENT GENRE'
set. = 0; value. = ''
current = ''; v1 = 0; dry = 0; sync = 1
do i = 1 to words(options)
  w = word(options, i)
  parse var w key '=' rest
  key = translate(key)
  if current = '' & (w = '--help' | w = '-h') then call help
  else if current = '' & w = '--v1' then v1 = 1
  else if current = '' & w = '--dry-run' then dry = 1
  else if current = '' & w = '--sync=0' then sync = 0
  else if pos('=', w) > 0 & (wordpos(key, fields) > 0 | key = 'CONTROL') then do
    current = key
    value.current = rest
    set.current = 1
  end
  else if current <> '' then value.current = strip(value.current w)
  else call usage 'not a field=value word:' w
end
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
if pos('ooRexx', version) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgListFiles') <> 0 then signal noLibrary

files = 0
names = strip(names)
do while names <> ''
  files = files + 1
  if left(names, 1) = '"' then parse var names '"' file.files '"' names
  else do
    /* The shortest run of words that names an existing file, else one word. */
    file.files = word(names, 1)
    do n = 1 to words(names)
      candidate = subword(names, 1, n)
      if exists(candidate) then do
        file.files = candidate
        leave
      end
    end
    names = subword(names, words(file.files) + 1)
  end
  names = strip(names)
end
if set.CONTROL then do
  ctl = ctlCreate(value.CONTROL)
  if ctlWasExist(ctl) = 2 then call usage 'no control file' value.CONTROL
  do f = 1 to words(fields)
    name = word(fields, f)
    if ctlExistKey(ctl, name) = 1 then do
      value.name = ctlGetValue(ctl, name)
      set.name = 1
    end
  end
  do n = 1 to 255 while ctlGetMValue(ctl, 'file', n) \== ''  /* occurrences are counted to 255 */
    files = files + 1
    file.files = ctlGetMValue(ctl, 'file', n)
  end
  call ctlFree ctl
end
if files = 0 then call usage 'no file or folder named (after --)'
given = ''
do f = 1 to words(fields)
  field = word(fields, f)
  if set.field then given = given field
end
if given = '' then call usage 'no field=value given'
if v1 then do
  do f = 1 to words(given)
    if wordpos(word(given, f), v1Fields) = 0 then
      call usage '--v1 writes title, artist, album, year, comment and genre only, not' lower(word(given, f))
  end
  if set.GENRE & \datatype(value.GENRE, 'W') then do
    number = mpgStringToGenre(value.GENRE)
    if number = 255 then call usage 'unknown ID3v1 genre' value.GENRE '(without --v1 any genre is taken)'
    value.GENRE = number
  end
end
/* The fields to set and the fields to remove, as mpgWriteInfo takes them. */
removed = ''
drop w.
do f = 1 to words(given)
  field = word(given, f)
  if value.field == '' then removed = removed','lower(field)
  else call value 'W.'field, value.field
end
writeOptions = ''
if removed <> '' then writeOptions = 'remove='substr(removed, 2)
if \sync then writeOptions = writeOptions 'sync=0'
progress = value('SONOTAG_PROGRESS', , 'ENVIRONMENT') = 1

/* The files named and the audio files under the folders named. */
args = ''
do i = 1 to files
  args = args', file.'i
end
interpret "call mpgListFiles 'found.'" args
failed = 0
do i = 1 to found.problem.0
  say command':' found.problem.i
  if pos('already listed', found.problem.i) = 0 then failed = failed + 1
end
tagged = 0; unchanged = 0
do i = 1 to found.0
  if progress & (i // 20 = 0 | i = found.0) then
    call charout stderr, '0d'x || command':' i 'of' found.0 'files'
  name = found.i
  if v1 then problem = retagV1(name)
  else if dry then problem = preview(name)
  else do
    answer = mpgWriteInfo(name, 'w', writeOptions)
    problem = ''
    if answer == '0 unchanged' then unchanged = unchanged + 1
    else if answer == 0 then tagged = tagged + 1
    else problem = subword(answer, 2)
  end
  if problem == '' then iterate
  call clearProgress
  failed = failed + 1
  say command':' name':' problem
end
call clearProgress
if dry then do
  say found.0 'files:' tagged 'to change,' unchanged 'unchanged,' failed 'cannot be read'
  if tagged > 0 then say 'Nothing was changed (a dry run): run again without --dry-run to write.'
end
else say found.0 'files:' tagged 'tagged,' unchanged 'unchanged,' failed 'failed'
exit failed > 0

/* A dry run of one file: each field that would change, old and new. */
preview: procedure expose given value. tagged unchanged
  parse arg name
  drop old.
  answer = mpgReadInfo(name, 'old')
  if answer <> 0 then return subword(answer, 2)
  changes = 0
  do f = 1 to words(given)
    field = word(given, f)
    before = value('old.'field)
    if before == value.field then iterate
    changes = changes + 1
    if changes = 1 then say name
    say '  'left(lower(field), 12) quoted(before) '->' quoted(value.field)
  end
  if changes = 0 then unchanged = unchanged + 1
  else tagged = tagged + 1
  return ''

quoted: procedure
  parse arg text
  if text == '' then return '(none)'
  if pos('0a'x, text) > 0 then do
    parse var text text '0a'x
    text = text '...'
  end
  return '"'text'"'

/* The ID3v1 block of an MP3 file: '' when written (or right already),
   else the reason. */
retagV1: procedure expose set. value. v1Fields given tagged unchanged dry
  parse arg name
  drop info.
  answer = mpgReadInfo(name, 'info')
  if answer <> 0 then return subword(answer, 2)
  if info.valid <> 1 | info.format <> 'mp3' then return 'not MPEG audio; its ID3v1 block is not written'
  if dry then do
    say name': the ID3v1 block gets' given
    tagged = tagged + 1
    return ''
  end
  if \retag(name) then return 'could not write the ID3v1 block'
  tagged = tagged + 1
  return ''

/* Writes the fields, then reads the file back to make sure they arrived. */
retag: procedure expose set. value. v1Fields
  parse arg name
  /* The tag functions take names of up to 255 bytes: a longer path is
     reached from inside its folder. */
  here = directory()
  if length(name) > 255 then do
    slash = lastpos('/', name)
    if directory(left(name, slash - 1)) = '' then return 0
    name = substr(name, slash + 1)
  end
  ok = retagHere(name)
  call directory here
  return ok

retagHere: procedure expose set. value. v1Fields
  parse arg name
  fields = v1Fields
  tag = mpgCreateTag(name, 2)
  call mpgReadTag tag
  do f = 1 to words(fields)
    field = word(fields, f)
    if set.field then interpret 'call mpgSet'field 'tag, value.field'
  end
  call mpgWriteTag tag
  call mpgFreeTag tag
  check = mpgCreateTag(name, 1)
  call mpgReadTag check
  ok = mpgIsThereATag(check) = 1
  do f = 1 to words(fields) while ok
    field = word(fields, f)
    if \set.field | field = 'GENRE' then iterate
    width = 30; if field = 'YEAR' then width = 4
    expected = strip(left(value.field, min(width, length(value.field))))   /* as a tag reads back */
    if expected == '' then expected = '?'
    interpret 'ok = mpgGet'field'(check) == expected'
  end
  if ok & set.GENRE then ok = mpgGetGenre(check) = value.GENRE // 256
  call mpgFreeTag check
  return ok

/* The progress line taken away before other output. */
clearProgress:
  if progress then call charout stderr, '0d'x || copies(' ', 60) || '0d'x
  return

lower: return translate(arg(1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

/* Whether a file or folder of that name is there, asked of the
   interpreter's streams rather than of a shell (Regina traces every failed
   command on standard error, and a shell sees quotes in names). */
exists: procedure
  parse arg name
  return stream(name, 'c', 'query datetime') <> '' | stream(name, 'c', 'query exists') <> ''

/* The comment this program starts with, which is its help. */
help:
  do n = 1 to sourceline()
    text = sourceline(n)
    if n = 1 then text = '  ' || substr(text, 3)
    at = pos('*/', text)
    if at > 0 then text = left(text, at - 1)
    if left(text, 3) = '   ' then text = substr(text, 4)
    say strip(text, 'T')
    if at > 0 then leave
  end
  exit 0

usage:
  parse arg problem
  call lineout stderr, command':' problem
  call lineout stderr, 'usage:' command '[--dry-run] [--sync=0] [--v1] [field=value ...] [control=FILE] -- PATH ...  (--help tells more)'
  exit 2

/* ooRexx: the functions as routines of the package sonotag.cls, called
   directly (registered with RxFuncAdd, each call costs a request to
   ooRexx's registration daemon); the registered ones serve without it. */
usePackage:
  signal on syntax name noPackage
  interpret ".context~package~loadPackage('sonotag.cls')"
noPackage:
  return

noLibrary:
  if loadRc = 60 then
    call lineout stderr, command': this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else call lineout stderr, command': cannot load the sonotag library (libsonotag.so): install the sonotag package, or set LD_LIBRARY_PATH to its folder'
  exit 3

/* mp3retag.rexx  [--v1] [field=value ...] [control=FILE] -- PATH ...
   Sets tag fields of one or many MP3 files (the files named, and every MP3
   file under the folders named) and reports the files it could not write.
   The fields go into the ID3v2 tag, what players show, through
   mpgWriteInfo: every other frame, picture and the audio keep their bytes.
   --v1 writes the ID3v1 block at the end of the file instead, as older
   versions of this program did (30 bytes a field).

   Fields: title, artist, album, year, comment, genre (a name such as Rock,
   or a number). A value runs up to the next field= word, so it may hold
   spaces:   regina ./mp3retag.rexx artist=The Band genre=Rock -- *.mp3
   (or: rexx mp3retag.rexx ...). The shell hands REXX one line of words,
   so a file name with spaces is found again by joining the words after
   "--" until they name an existing file; a name in double quotes is taken
   as it stands.
   control=FILE reads the fields from a control file instead, one key a
   field, and may add files with repeated "file" keys (names with spaces
   go in double quotes):
       artist "The Band"
       genre  Rock
       file   "01 First Song.mp3"
   Files that are not MPEG audio (FLAC, Ogg, M4A...) are refused, never
   changed. Exit status: 0 when every file was tagged, 1 when any was not,
   2 on a wrong command line, 3 when the library cannot be loaded.          */
parse arg options ' -- ' names
if names = '' & pos(' -- ', ' 'arg(1)' ') = 0 then parse arg options
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
parse version interpreter
if pos('ooRexx', interpreter) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgListFiles') <> 0 then signal noLibrary

fields = 'TITLE ARTIST ALBUM YEAR COMMENT GENRE'
set. = 0; value. = ''
current = ''; v1 = 0
do i = 1 to words(options)
  w = word(options, i)
  parse var w key '=' rest
  if w = '--v1' & current = '' then v1 = 1
  else if pos('=', w) > 0 & (wordpos(translate(key), fields) > 0 | translate(key) = 'CONTROL') then do
    current = translate(key)
    value.current = rest
    set.current = 1
  end
  else if current <> '' then value.current = value.current w
  else do
    say 'mp3retag: not a field=value word:' w '(the option: --v1)'
    exit 2
  end
end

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
  if ctlWasExist(ctl) = 2 then do
    say 'mp3retag: no control file' value.CONTROL
    exit 2
  end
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
if files = 0 then do
  say 'usage: regina ./mp3retag.rexx [--v1] [field=value ...] [control=FILE] -- PATH ...'
  exit 2
end
if set.GENRE & \datatype(value.GENRE, 'W') then do
  number = mpgStringToGenre(value.GENRE)
  if number = 255 then do
    say 'mp3retag: unknown genre' value.GENRE
    exit 2
  end
  value.GENRE = number
end

/* The files named and the MP3 files under the folders named. */
args = ''
do i = 1 to files
  args = args', file.'i
end
interpret "call mpgListFiles 'found.'" args
failed = found.problem.0
do i = 1 to found.problem.0
  say 'mp3retag:' found.problem.i
end
tagged = 0; skipped = 0
do i = 1 to found.0
  name = found.i
  dot = lastpos('.', name)
  ext = ''; if dot > lastpos('/', name) + 1 then ext = translate(substr(name, dot + 1))
  if wordpos(ext, 'FLAC OGG OGA OPUS M4A M4B MP4 AAC WAV AIF AIFF WMA APE WV MPC') > 0 then do
    skipped = skipped + 1
    iterate
  end
  problem = ''
  /* Only MPEG audio takes these tags: other files are refused untouched. */
  answer = mpgReadInfo(name, 'info')
  if answer <> 0 then problem = subword(answer, 2)
  else if info.valid <> 1 then problem = 'not MPEG audio (no audio frames found); not changed'
  else if v1 then do
    if \retag(name) then problem = 'could not write the ID3v1 block'
  end
  else problem = retagV2(name)
  if problem = '' then tagged = tagged + 1
  else do
    failed = failed + 1
    say 'mp3retag:' name':' problem
  end
end
line = tagged 'of' found.0 - skipped 'files tagged'
if skipped > 0 then line = line'; left alone:' skipped 'in other formats (FLAC, Ogg, M4A...)'
say line
exit failed > 0

/* The fields into the ID3v2 tag: '' when written, else the reason. */
retagV2: procedure expose set. value. fields
  parse arg name
  drop w.
  do f = 1 to words(fields)
    field = word(fields, f)
    if \set.field then iterate
    if field = 'GENRE' then w.GENRE = mpgGenreToString(value.GENRE)
    else w.field = value.field
  end
  answer = mpgWriteInfo(name, 'w')
  if word(answer, 1) = 0 then return ''
  return subword(answer, 2)

/* Writes the fields, then reads the file back to make sure they arrived. */
retag: procedure expose set. value. fields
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

retagHere: procedure expose set. value. fields
  parse arg name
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

exists: procedure
  parse arg name
  address system 'test -e "'changestr('"', name, '\"')'"'
  return rc = 0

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
    say 'mp3retag: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'mp3retag: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

/* mp3fix.rexx [--apply] [--per-file] [--from=CP] [--v1=CODEPAGE] PATH ...
   Fixes the Cyrillic and UTF-8 text of the MP3 files under the folders
   given (and of the files named): text stored as Windows-1251, CP866 or
   KOI8-R bytes in ID3v1 fields or in ID3v2 frames labelled Latin-1, which
   players show as "Ëó÷øèå ïåñíè" instead of "Лучшие песни", and UTF-8
   stored there, shown as "ÐÐ¸Ð½Ð¾" instead of "Кино".
   The codepage is decided for each album folder from the text of all its
   files together, so a band name of three capitals follows the titles
   beside it; Western names with accents ("Björk", "À toi") stay as they
   are. For each folder it shows the codepage chosen and how sure it is, and
   for each file the fields that change, old and new.
   --per-file      decide file by file instead of by folder
   --from=CP       the text is in CP, whatever it looks like (1251, 866,
                   koi8r, utf8, latin1 or another name cpConvert takes)
   --apply         write; without it nothing is changed (a dry run)
   --v1=CODEPAGE   also rewrite the ID3v1 block in that 8-bit form (1251,
                   866, koi8r, latin1), for players that show Cyrillic ID3v1
   The new text is written as properly labelled UTF-8 in the ID3v2 tag
   (ID3v2.4, or UTF-16 in an ID3v2.3 tag), through mpgWriteInfo: a
   comment keeps its language and description, every other frame, the
   pictures and the audio keep their bytes.
   Exit status: 0 when every file went well, 1 when any failed (each named
   with its reason), 2 on a wrong command line, 3 when the library cannot
   be loaded. Progress goes to standard error.
   Run it as:  regina ./mp3fix.rexx ~/Music   (or: rexx mp3fix.rexx ~/Music) */
parse arg args
apply = 0; perFile = 0; from = ''; v1 = ''; line = ''; fromGiven = 0; v1Given = 0
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
usage = 'usage: regina ./mp3fix.rexx [--apply] [--per-file] [--from=CP] [--v1=CODEPAGE] PATH ...'
do while args <> ''
  parse var args word args
  select
    when word = '--apply' then apply = 1
    when word = '--per-file' then perFile = 1
    when left(word, 7) = '--from=' then do; from = substr(word, 8); fromGiven = 1; end
    when left(word, 5) = '--v1=' then do; v1 = substr(word, 6); v1Given = 1; end
    when left(word, 2) = '--' then do
      say 'mp3fix: unknown option' word '(the options: --apply, --per-file, --from=CP, --v1=CODEPAGE)'
      exit 2
    end
    otherwise
      line = strip(word args)
      leave
  end
end
if line = '' then do
  say usage
  exit 2
end
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
parse version interpreter
if pos('ooRexx', interpreter) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgListFiles') <> 0 then signal noLibrary

/* Every option is checked before anything is read or written. */
if fromGiven & \isEncoding(from) then do
  say 'mp3fix: --from='from 'names no encoding (1251, 866, koi8r, utf8, latin1, ...)'
  exit 2
end
if v1Given & (\isEncoding(v1) | isUtf8Name(v1)) then do
  say 'mp3fix: --v1='v1 'names no 8-bit codepage (1251, 866, koi8r, latin1)'
  exit 2
end
writeOptions = 'how=latin1'
if v1 <> '' then writeOptions = writeOptions 'v1='v1

call splitPaths line
call listAudio
failed = 0
do i = 1 to found.problem.0
  call lineout stderr, 'mp3fix: skipped' found.problem.i
  if pos('already listed', found.problem.i) = 0 then do
    failed = failed + 1
    reason.failed = found.problem.i
  end
end

/* The fields whose 8-bit text is read and, when it changes, written. */
fields = 'TITLE ARTIST ALBUM ALBUMARTIST COMPOSER GENRE COMMENT'
names = 'ASCII Windows-1251 CP866 KOI8-R UTF-8 Latin-1'
fixed = 0; fine = 0
i = 1
do while i <= files
  /* An album: the files of one folder, next to each other in the list. */
  folder = folderOf(mp3.i)
  first = i
  do while i <= files
    if folderOf(mp3.i) \== folder then leave
    i = i + 1
  end
  last = i - 1
  do k = first to last
    if files >= 100 & k // 100 = 0 then call lineout stderr, 'mp3fix:' k 'of' files 'files'
    drop raw.
    answer = mpgReadInfo(mp3.k, 'raw', 'latin1')
    ok.k = answer = 0
    if \ok.k then do
      failed = failed + 1
      reason.failed = mp3.k':' subword(answer, 2)
      iterate
    end
    do f = 1 to words(fields)
      field = word(fields, f)
      text.k.f = raw.field
    end
  end
  how = ''
  if from <> '' then how = from
  else if \perFile then do
    parse value decide(first, last) with cp sure
    if cp >= 1 & cp <= 3 then
      say folder': album in' word(names, cp + 1) '('sure '% sure, from' last - first + 1 'files)'
    how = 'auto='cp
    if cp < 1 | cp > 3 then how = 'auto=latin1'
  end
  do k = first to last
    if ok.k then call fixFile k
  end
end
say
done = 'to fix'; if apply then done = 'fixed'
say files 'files seen,' fixed done',' fine 'already fine,' failed 'failed'
if others > 0 then say found.0 'audio files,' files 'MP3,' others 'in other formats ('otherKinds') left alone:',
  'FLAC, Ogg and MP4 tags are always Unicode, the others are not read'
do f = 1 to failed
  say '  failed:' reason.f
end
if \apply & fixed > 0 then say 'Nothing was changed: run again with --apply to write the new tags.'
exit failed > 0

/* One file: the fields read as decided beside their Latin-1 reading; what
   differs is shown and, with --apply, written. */
fixFile:
  parse arg k
  drop new.
  if how = '' then do                   /* --per-file: the file decides, as mpgReadInfo's auto does */
    parse value decide(k, k) with cp sure
    answer = mpgReadInfo(mp3.k, 'new', 'auto')
  end
  else answer = mpgReadInfo(mp3.k, 'new', how)
  if answer <> 0 then do
    failed = failed + 1
    reason.failed = mp3.k':' subword(answer, 2)
    return
  end
  drop w.
  changes = 0
  do f = 1 to words(fields)
    field = word(fields, f)
    if text.k.f == new.field then iterate
    changes = changes + 1
    call value 'W.'field, new.field
    if changes = 1 then do
      if how = '' then say mp3.k '('word(names, cp + 1)',' sure '% sure)'
      else say mp3.k
    end
    say '  'left(lower(field), 12) showable(text.k.f) '->' new.field
  end
  if changes = 0 then do
    fine = fine + 1
    return
  end
  if apply then do
    /* The new values differ from the 8-bit text as its label says (Latin-1):
       how=latin1 makes them changes even where the detection reads the same. */
    answer = mpgWriteInfo(mp3.k, 'w', writeOptions)
    if word(answer, 1) <> 0 then do
      failed = failed + 1
      reason.failed = mp3.k':' subword(answer, 2)
      say '  not written:' subword(answer, 2)
      return
    end
  end
  fixed = fixed + 1
  return

/* The codepage of the 8-bit text of files `a` to `b` together, and how
   sure: the fields' bytes (their Latin-1 reading turned back into bytes;
   text stored as UTF-16 comes back with "?" and tells nothing). */
decide: procedure expose text. fields ok.
  parse arg a, b
  n = 0
  do k = a to b
    if \ok.k then iterate
    do f = 1 to words(fields)
      if text.k.f == '' then iterate
      n = n + 1
      t.n = cpConvert(text.k.f, 'utf8', 'latin1')
    end
  end
  t.0 = n
  return cpDetectAll('t.')

/* Whether `name` is an encoding cpConvert takes. */
isEncoding: procedure
  parse arg name
  signal on syntax name notEncoding
  call cpConvert 'x', name, 'utf8'
  return 1
notEncoding:
  return 0

isUtf8Name: procedure
  parse arg name
  return wordpos(translate(name), '4 UTF8 UTF-8') > 0

lower: return translate(arg(1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

/* Lyrics and other text of several lines, shown by their first line. */
showable: procedure
  parse arg text
  if pos('0a'x, text) = 0 then return text
  parse var text first '0a'x
  return first '...'

folderOf: procedure
  parse arg path
  at = lastpos('/', path)
  if at = 0 then return '.'
  return left(path, at - 1)

/* The paths of the command line in path.1 to path.0: a name in double
   quotes as it stands, else the shortest run of words that names an
   existing file or folder (the shell hands REXX one line of words), else
   one word. */
splitPaths: procedure expose path.
  parse arg line
  n = 0
  do while line <> ''
    n = n + 1
    if left(line, 1) = '"' then parse var line '"' path.n '"' line
    else do
      path.n = word(line, 1)
      do k = 1 to words(line)
        if exists(subword(line, 1, k)) then do
          path.n = subword(line, 1, k)
          leave
        end
      end
      line = subword(line, words(path.n) + 1)
    end
    line = strip(line)
  end
  path.0 = n
  return

exists: procedure
  parse arg name
  address system 'test -e "'changestr('"', name, '\"')'"'
  return rc = 0

/* mpgListFiles over path.1 to path.0: found.; the MP3 files in mp3.1 to
   mp3.files (a folder's files together), the others counted in `others`
   with their kinds in `otherKinds`. */
listAudio: procedure expose path. found. mp3. files others otherKinds
  args = ''
  do k = 1 to path.0
    args = args', path.'k
  end
  interpret "call mpgListFiles 'found.'" args          /* every path in one call: each folder once */
  files = 0; others = 0; otherKinds = ''
  do k = 1 to found.0
    f = extensionOf(found.k)
    if wordpos(f, 'flac ogg oga opus m4a m4b mp4 aac wav aif aiff wma ape wv mpc') = 0 then do
      files = files + 1; mp3.files = found.k
    end
    else do
      others = others + 1
      if wordpos(f, otherKinds) = 0 then otherKinds = otherKinds f
    end
  end
  otherKinds = changestr(' ', strip(otherKinds), ', ')
  return

/* A file name's extension in small letters ("mp3", "flac"), or empty. */
extensionOf: procedure
  parse arg path
  dot = lastpos('.', path)
  if dot <= lastpos('/', path) + 1 then return ''
  return translate(substr(path, dot + 1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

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
    say 'mp3fix: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'mp3fix: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

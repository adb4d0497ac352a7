/* mp3fix.rexx [--apply] [--v1=CODEPAGE] DIR
   Fixes the Cyrillic tags of every MP3 file under DIR: text stored as
   Windows-1251, CP866 or KOI8-R bytes in ID3v1 fields or in ID3v2 frames
   labelled Latin-1, which today's players show as "Ëó÷øèå ïåñíè" instead
   of "Лучшие песни". For each file it shows the fields whose 8-bit text is
   Cyrillic in one of the codepages, old and new.
   Without --apply nothing is changed (a dry run). With --apply the new text
   is written as a UTF-8 ID3v2 tag (ID3v2.4, or UTF-16 in an ID3v2.3 tag);
   the ID3v1 tag is kept as it is, or with --v1=1251 (or 866, koi8r, latin1)
   rewritten in that codepage for players that show Cyrillic ID3v1.
   Progress goes to standard error; the exit status is 1 when a file failed.
   Run it as:  regina ./mp3fix.rexx ~/Music   (or: rexx mp3fix.rexx ~/Music) */
parse arg args
apply = 0; options = ''; dir = ''
do i = 1 to words(args)
  w = word(args, i)
  select
    when w = '--apply' then apply = 1
    when left(w, 5) = '--v1=' then options = 'v1='substr(w, 6)
    otherwise dir = strip(dir w)
  end
end
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
if dir = '' then do
  say 'usage: regina ./mp3fix.rexx [--apply] [--v1=CODEPAGE] DIR'
  exit 2
end
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgWriteInfo') <> 0 then signal noLibrary

if \listFiles(dir) then do
  call lineout stderr, 'mp3fix: cannot list' dir
  exit 1
end
fields = 'TITLE ARTIST ALBUM COMMENT GENRE'
fixed = 0; fine = 0; failed = 0
do i = 1 to files
  if files >= 100 & i // 100 = 0 then call lineout stderr, 'mp3fix:' i 'of' files 'files'
  name = file.i
  drop raw. new.
  /* Read twice: as Latin-1 (what players show) and with the detection. */
  answer = mpgReadInfo(name, 'raw', 'latin1')
  if answer = 0 then answer = mpgReadInfo(name, 'new', 'auto')
  if answer <> 0 then do
    failed = failed + 1
    reason.failed = name':' subword(answer, 2)
    iterate
  end
  drop w.
  changes = 0
  do f = 1 to words(fields)
    field = word(fields, f)
    if raw.field == new.field then iterate
    changes = changes + 1
    call value 'W.'field, new.field
    if changes = 1 then say name
    say '  'left(lower(field), 8) raw.field '->' new.field
  end
  if changes = 0 then do
    fine = fine + 1
    iterate
  end
  if apply then do
    /* The new values differ from the 8-bit text as its label says (Latin-1):
       how=latin1 makes them changes even where the detection reads the same. */
    answer = mpgWriteInfo(name, 'w', 'how=latin1' options)
    if word(answer, 1) <> 0 then do
      failed = failed + 1
      reason.failed = name':' subword(answer, 2)
      say '  not written:' subword(answer, 2)
      iterate
    end
  end
  fixed = fixed + 1
end
say
done = 'to fix'; if apply then done = 'fixed'
say files 'files seen,' fixed done',' fine 'already fine,' failed 'failed'
do f = 1 to failed
  say '  failed:' reason.f
end
if \apply & fixed > 0 then say 'Nothing was changed: run again with --apply to write the new tags.'
exit failed > 0

lower: return translate(arg(1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

/* Every regular file under `folder` whose name ends in .mp3 (any case), in
   file.1 to file.files, sorted. */
listFiles: procedure expose file. files
  trace off
  parse arg folder
  quoted = "'" || changestr("'", folder, "'\''") || "'"
  address system 'test -d' quoted
  if rc <> 0 then return 0
  address system 'find' quoted '-type f -iname "*.mp3" | LC_ALL=C sort' with output stem file.
  if rc <> 0 then return 0
  files = file.0
  return 1

noLibrary:
  say 'cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

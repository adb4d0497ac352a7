/* usage: sonotag fix [--apply] [--per-file] [--from=CP] [--v1=CP] PATH ...
          sonotag fix --undo FILE
   (also: regina ./mp3fix.rexx [OPTIONS] PATH ...)

   Mends the Cyrillic and UTF-8 text of the audio files under the folders
   given (and of the files named) that players show as "Ëó÷øèå ïåñíè"
   instead of "Лучшие песни", or "ÐÐ¸Ð½Ð¾" instead of "Кино": Windows-1251,
   CP866, KOI8-R or UTF-8 bytes taken for Latin-1. Every text the tags hold
   is looked at (every text frame, user text, comment and lyrics of an
   ID3v2 tag and their descriptions, the ID3v1 fields, every Vorbis comment
   and MP4 item): 8-bit frames labelled Latin-1, and text stored as Unicode
   whose characters are all Latin-1's (what taggers leave when they convert
   such tags to UTF-16).
   The codepage is decided for each album folder from the text of all its
   files together, so a band name of three capitals follows the titles
   beside it; Western names with accents ("Björk", "À toi") stay as they
   are. For each folder it shows the codepage chosen and how sure it is,
   for each file each text that changes, old and new, and what becomes of
   an ID3v1 block.

   --apply         write; without it nothing is changed (a dry run). The
                   old values of what changed go to an undo file, named at
                   the end (sonotag-fix-DATE-TIME.undo in the current folder)
   --undo FILE     put back the values an --apply wrote into FILE (also
                   --undo=FILE)
   --sync=0        with --apply, for a large batch: a file replaced by a new
                   one is not made to outlive a power cut at once
                   (mpgWriteInfo's sync=0): an edit of the last seconds may
                   be lost to one, never a file
   --per-file      decide file by file instead of by folder
   --from=CP       the text is in CP, whatever it looks like (1251, 866,
                   koi8r, utf8, or another name cpConvert takes)
   --v1=CP         also write the ID3v1 block of MP3 files in that 8-bit
                   form (1251, 866, koi8r, latin1), for players that show
                   Cyrillic ID3v1; a block that holds other bytes (UTF-8,
                   another codepage) is rewritten even when the ID3v2 tag
                   is right already
   --help          this text

   The new text is written as properly labelled Unicode through
   mpgWriteInfo: every other frame, entry, picture and the audio keep their
   bytes. Exit status: 0 when every file went well, 1 when any failed (each
   named with its reason), 2 on a wrong command line, 3 when the library
   cannot be loaded.
   Example:  sonotag fix ~/Music/Russian   then   sonotag fix --apply ...  */
parse arg args
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
command = value('SONOTAG_COMMAND', , 'ENVIRONMENT')
if command = '' then command = 'mp3fix'
apply = 0; perFile = 0; sync = 1; from = ''; v1 = ''; line = ''; fromGiven = 0; v1Given = 0; undo = ''
do while args <> ''
  parse var args word args
  select
    when word = '--help' | word = '-h' then call help
    when word = '--apply' then apply = 1
    when word = '--per-file' then perFile = 1
    when word = '--sync=0' then sync = 0
    when left(word, 7) = '--from=' then do; from = substr(word, 8); fromGiven = 1; end
    when left(word, 5) = '--v1=' then do; v1 = substr(word, 6); v1Given = 1; end
    when left(word, 7) = '--undo=' then undo = strip(substr(word, 8) args)
    when word = '--undo' then undo = strip(args)
    when left(word, 2) = '--' then call usage 'unknown option' word
    otherwise
      line = strip(word args)
      leave
  end
  if undo <> '' then leave
end
if line = '' & undo = '' then call usage 'no folder or file named'
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
if pos('ooRexx', version) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgListFiles') <> 0 then signal noLibrary
if undo <> '' then call undoFile strip(undo, 'B', '"')

/* Every option is checked before anything is read or written. */
if fromGiven & \isEncoding(from) then call usage '--from='from 'names no encoding (1251, 866, koi8r, utf8, ...)'
if v1Given & (\isEncoding(v1) | isUtf8Name(v1)) then call usage '--v1='v1 'names no 8-bit codepage (1251, 866, koi8r, latin1)'
if fromGiven then from = codepageNumber(from)
if v1Given then v1 = codepageNumber(v1)
writeOptions = 'how=latin1'
if v1 <> '' then writeOptions = writeOptions 'v1='v1
if \sync then writeOptions = writeOptions 'sync=0'
progress = value('SONOTAG_PROGRESS', , 'ENVIRONMENT') = 1

call splitPaths line
call listAudio
failed = 0
do i = 1 to found.problem.0
  call lineout stderr, command': skipped' found.problem.i
  if pos('already listed', found.problem.i) = 0 then do
    failed = failed + 1
    reason.failed = found.problem.i
  end
end

/* The undo file, made before the first write. */
undoName = ''
if apply then undoName = 'sonotag-fix-'date('S')'-'space(translate(time(), ' ', ':'), 0)'.undo'
undoOpen = 0
names = 'ASCII Windows-1251 CP866 KOI8-R UTF-8 Latin-1'
named = 'TITLE ARTIST ALBUM COMMENT'   /* the ID3v1 block's text: its fields where no tag has entries */
fixed = 0; fine = 0; noaudio = 0; v1Kept = 0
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
    if progress then call charout stderr, '0d'x || command':' k 'of' files 'files'
    ok.k = readFile(k)
  end
  if from <> '' then cp = from
  else if \perFile then do
    parse value decide(first, last) with cp sure
    if cp >= 1 & cp <= 3 then do
      call clearProgress
      say folder': album in' word(names, cp + 1) '('sure '% sure, from' last - first + 1 'files)'
    end
  end
  do k = first to last
    if \ok.k then iterate
    if perFile & from = '' then parse value decide(k, k) with cp sure
    call fixFile k
  end
end
call clearProgress
if undoOpen then call stream undoName, 'c', 'close'
say
done = 'to fix'; if apply then done = 'fixed'
say files 'files seen,' fixed done',' fine 'already fine,' noaudio 'not audio,' failed 'failed'
if v1Kept > 0 then say v1Kept 'files keep their ID3v1 block as it is (--v1=CP rewrites it in a codepage)'
do f = 1 to failed
  say '  failed:' reason.f
end
if \apply & fixed > 0 then say 'Nothing was changed (a dry run): run again with --apply to write the new tags.'
if undoOpen then say 'The old values are in' undoName': sonotag fix --undo' undoName 'puts them back.'
exit failed > 0

/* One file read three ways: every 8-bit text as Latin-1 (raw.), as UTF-8
   (asUtf8.); what reads the same both ways is stored as Unicode. Texts
   that may be mislabelled bytes go to cand.k.n: where (frame index and
   TEXT or DESC, or a field name), their bytes, whether Unicode-stored. */
readFile: procedure expose mp3. raw. cand. failed reason. noaudio named
  parse arg k
  name = mp3.k
  drop raw. asUtf8.
  answer = mpgReadInfo(name, 'raw', 'latin1 frames')
  if answer = 0 then answer = mpgReadInfo(name, 'asUtf8', 'utf8 frames')
  cand.k.0 = 0
  if answer <> 0 then do
    failed = failed + 1
    reason.failed = name':' subword(answer, 2)
    return 0
  end
  if raw.valid <> 1 & raw.tags = '' then do
    noaudio = noaudio + 1
    return 0
  end
  n = 0
  do f = 1 to raw.frame.0
    do part = 1 to 2
      piece = word('TEXT DESC', part)
      t = raw.frame.f.piece
      if \mislabelled(t) then iterate
      n = n + 1
      cand.k.n.where = f piece
      cand.k.n.bytes = cpConvert(t, 'utf8', 'latin1')
      cand.k.n.unicode = t == asUtf8.frame.f.piece
    end
  end
  if raw.frame.0 = 0 then do f = 1 to words(named)
    field = word(named, f)
    t = raw.field
    if \mislabelled(t) then iterate
    n = n + 1
    cand.k.n.where = field
    cand.k.n.bytes = cpConvert(t, 'utf8', 'latin1')
    cand.k.n.unicode = 0
  end
  cand.k.0 = n
  cand.k.tagList = raw.tags
  return 1

/* Text whose characters are all Latin-1's and some above ASCII: bytes a
   reader may have taken for Latin-1. */
mislabelled: procedure
  parse arg text
  if verify(text, xrange('00'x, '7f'x)) = 0 then return 0
  return cpConvert(cpConvert(text, 'utf8', 'latin1'), 'latin1', 'utf8') == text

/* The codepage of the mislabelled text of files `a` to `b` together, and
   how sure. */
decide: procedure expose cand. ok.
  parse arg a, b
  n = 0
  do k = a to b
    if \ok.k then iterate
    do c = 1 to cand.k.0
      n = n + 1
      t.n = cand.k.c.bytes
    end
  end
  t.0 = n
  if n = 0 then return 5 100
  return cpDetectAll('t.')

/* One file: each mislabelled text read as decided; what differs is shown
   and, with --apply, written with the old values kept in the undo file. */
fixFile:
  parse arg k
  name = mp3.k
  drop w. raw. lib. mended.
  call mpgReadInfo name, 'raw', 'latin1 frames'
  /* 8-bit text as the library reads it in the codepage decided, with its
     rules for UTF-8, Western names and ID3v1 fields cut at their width. */
  how = 'auto=latin1'
  if cp >= 1 & cp <= 3 then how = 'auto='cp
  if from <> '' then how = from
  call mpgReadInfo name, 'lib', how 'frames'
  changes = 0; undoLines = ''
  do c = 1 to cand.k.0
    parse var cand.k.c.where f piece
    if cand.k.c.unicode then new = readAs(cand.k.c.bytes, cp, from)
    else if piece = '' then new = lib.f
    else new = lib.frame.f.piece
    old = cpConvert(cand.k.c.bytes, 'latin1', 'utf8')
    if new == old then iterate
    changes = changes + 1
    if changes = 1 & perFile & from = '' then say name '('word(names, cp + 1)',' sure '% sure)'
    else if changes = 1 then say name
    if piece = '' then do
      w.f = new
      say '  'left(lower(f), 16) showable(old) '->' showable(new)
      undoLines = undoLines || 'field' f escape(old) || '0a'x
    end
    else do
      w.frame.f.piece = new
      mended.f.piece = 1
      what = raw.frame.f.id; if raw.frame.f.desc <> '' & piece = 'TEXT' then what = what raw.frame.f.desc
      if piece = 'DESC' then what = what '(description)'
      say '  'left(what, 16) showable(old) '->' showable(new)
      undoLines = undoLines || 'frame' f raw.frame.f.id piece escape(old) || '0a'x
    end
  end
  v1Change = v1Fix(k)
  if changes = 0 & \v1Change then do
    fine = fine + 1
    return
  end
  if changes > 0 then do
    /* Every entry as read, with the mended texts: entries compare with
       what the file holds read the same way (how=latin1). */
    w.frame.0 = raw.frame.0
    do f = 1 to raw.frame.0
      w.frame.f.id = raw.frame.f.id; w.frame.f.lang = raw.frame.f.lang
      do part = 1 to 2
        p = word('TEXT DESC', part)
        if mended.f.p \== 1 then w.frame.f.p = raw.frame.f.p
      end
    end
  end
  if apply & \undoOpen then do
    if stream(undoName, 'c', 'open write replace') \= 'READY:' then do
      say command': cannot write the undo file' undoName'; nothing more is changed'
      exit 1
    end
    undoOpen = 1
  end
  if apply then do
    answer = mpgWriteInfo(name, 'w', writeOptions)
    if answer == '0 unchanged' then do
      fine = fine + 1
      return
    end
    if word(answer, 1) <> 0 then do
      failed = failed + 1
      reason.failed = name':' subword(answer, 2)
      say '  not written:' subword(answer, 2)
      return
    end
    if undoLines <> '' then call charout undoName, 'file' escape(name) || '0a'x || undoLines
  end
  fixed = fixed + 1
  return

/* What becomes of the file's ID3v1 block: said, and whether it is to be
   written (--v1 and a block whose bytes are not the fields in it). */
v1Fix: procedure expose cand. v1 v1Kept mp3. apply
  parse arg k
  if wordpos('ID3v1', cand.k.tagList) = 0 & wordpos('ID3v1.1', cand.k.tagList) = 0 then return 0
  if v1 = '' then do
    if cand.k.0 > 0 then do
      say '  ID3v1 block   stays as it is (--v1=CP rewrites it)'
      v1Kept = v1Kept + 1
    end
    return 0
  end
  tag = mpgCreateTag(mp3.k, 1)
  call mpgReadTag tag
  stored = mpgGetTitle(tag) || '00'x || mpgGetArtist(tag) || '00'x || mpgGetAlbum(tag)
  call mpgFreeTag tag
  /* The fields the file will have, as the block would hold them. */
  drop new.
  call mpgReadInfo mp3.k, 'new'
  want = ''
  do f = 1 to 3
    field = word('TITLE ARTIST ALBUM', f)
    text = cpConvert(new.field, 'utf8', v1)
    text = strip(left(text, min(30, length(text))))
    if text == '' then text = '?'
    want = want || text || '00'x
  end
  if stored || '00'x == want & cand.k.0 = 0 then return 0
  if cand.k.0 = 0 then say mp3.k
  say '  ID3v1 block   rewritten in' word('Windows-1251 CP866 KOI8-R UTF-8 Latin-1', v1)
  return 1

/* Bytes stored as Unicode read in codepage `cp`, as the library reads 8-bit
   text: in the codepage named with --from; else UTF-8 that is plausible as
   it stands, Western Latin-1 names in a Cyrillic album, else the codepage. */
readAs: procedure
  parse arg bytes, cp, from
  if from <> '' then return cpConvert(bytes, from, 'utf8')
  if cpDetect(bytes) = 4 then return bytes
  if cp < 1 | cp > 3 then return cpConvert(bytes, 'latin1', 'utf8')
  if western(bytes) then return cpConvert(bytes, 'latin1', 'utf8')
  return cpConvert(bytes, cp, 'utf8')

/* Whether 8-bit text is a Western name: every word with a byte above
   ASCII has Latin letters in it too ("Björk"), or one such letter stands
   alone among Latin words ("À toi"). */
western: procedure
  parse arg text
  letters = xrange('a', 'z') || xrange('A', 'Z')
  high = xrange('80'x, 'ff'x)
  alone = 0; latin = 0
  do w = 1 to words(text)
    word = word(text, w)
    if verify(word, letters, 'M') > 0 then latin = latin + 1
    if verify(word, high, 'M') = 0 then iterate
    if verify(word, letters, 'M') > 0 then iterate
    if length(word) = 1 then do
      alone = alone + 1
      iterate
    end
    return 0
  end
  if alone > 0 then return alone = 1 & latin >= 1
  return latin > 0

/* --undo=FILE: each file's values put back as they were. */
undoFile:
  parse arg undoName
  if stream(undoName, 'c', 'query exists') = '' then call usage 'no undo file' undoName
  restored = 0; failed = 0; target = ''
  drop w.
  do while lines(undoName) > 0
    parse value linein(undoName) with kind rest
    select
      when kind = 'file' then do
        if target <> '' then call undoWrite
        target = unescape(rest)
        drop w. cur. mended.
        framesBack = 0
        answer = mpgReadInfo(target, 'cur', 'latin1 frames')
        if answer <> 0 then do
          say command':' target':' subword(answer, 2)
          failed = failed + 1; target = ''
        end
      end
      when target = '' then nop
      when kind = 'field' then do
        parse var rest field old
        w.field = unescape(old)
      end
      when kind = 'frame' then do
        parse var rest f frameId piece old
        if cur.frame.f.id \== frameId then do
          say command':' target': its tag changed since (frame' f 'is no longer' frameId'); not put back'
          failed = failed + 1; target = ''
          iterate
        end
        w.frame.f.piece = unescape(old)
        mended.f.piece = 1
        w.frame.0 = cur.frame.0
        framesBack = 1
      end
      otherwise nop
    end
  end
  if target <> '' then call undoWrite
  call stream undoName, 'c', 'close'
  say restored 'files put back,' failed 'failed'
  exit failed > 0

undoWrite:
  if framesBack then do f = 1 to cur.frame.0
    w.frame.f.id = cur.frame.f.id; w.frame.f.lang = cur.frame.f.lang
    do part = 1 to 2
      p = word('TEXT DESC', part)
      if mended.f.p \== 1 then w.frame.f.p = cur.frame.f.p
    end
  end
  answer = mpgWriteInfo(target, 'w', 'how=latin1')
  if word(answer, 1) = 0 then restored = restored + 1
  else do
    say command':' target':' subword(answer, 2)
    failed = failed + 1
  end
  return

/* One line of the undo file holds one value: line ends, tabs and
   backslashes escaped. */
escape: procedure
  parse arg text
  text = changestr('\', text, '\\')
  text = changestr('0a'x, text, '\n')
  text = changestr('0d'x, text, '\r')
  return changestr('09'x, text, '\t')

unescape: procedure
  parse arg text
  out = ''
  do forever
    at = pos('\', text)
    if at = 0 | at = length(text) then leave
    c = substr(text, at + 1, 1)
    select
      when c = 'n' then c = '0a'x
      when c = 'r' then c = '0d'x
      when c = 't' then c = '09'x
      otherwise nop
    end
    out = out || left(text, at - 1) || c
    text = substr(text, at + 2)
  end
  return out || text

/* Whether `name` is an encoding cpConvert takes. */
isEncoding: procedure
  parse arg name
  signal on syntax name notEncoding
  call cpConvert 'x', name, 'utf8'
  return 1
notEncoding:
  return 0

/* The number cpConvert gives an encoding (1-5): the one that reads bytes
   that differ in each of them the same way; other names as they are. */
codepageNumber: procedure
  parse arg name
  probe = 'C0E0F0B8'x
  as = cpConvert(probe, name, 4)
  do n = 1 to 5
    if cpConvert(probe, n, 4) == as then return n
  end
  return name

isUtf8Name: procedure
  parse arg name
  return wordpos(translate(name), '4 UTF8 UTF-8') > 0

lower: return translate(arg(1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

/* Text as a terminal can show it: the first line of several, and control
   characters (what CP866 bytes read as Latin-1 partly are) as "?". */
showable: procedure
  parse arg text
  if pos('0a'x, text) > 0 then do
    parse var text text '0a'x
    text = text '...'
  end
  if pos('c2'x, text) > 0 then do c = 128 to 159          /* U+0080-U+009F */
    text = changestr('c2'x || d2c(c), text, '?')
  end
  return translate(text, copies('?', 32), xrange('00'x, '1f'x))

folderOf: procedure
  parse arg path
  at = lastpos('/', path)
  if at = 0 then return '.'
  return left(path, at - 1)

/* The progress line taken away before other output. */
clearProgress:
  if progress then call charout stderr, '0d'x || copies(' ', 60) || '0d'x
  return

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

/* Whether a file or folder of that name is there, asked of the
   interpreter's streams rather than of a shell (Regina traces every failed
   command on standard error, and a shell sees quotes in names). */
exists: procedure
  parse arg name
  return stream(name, 'c', 'query datetime') <> '' | stream(name, 'c', 'query exists') <> ''

/* mpgListFiles over path.1 to path.0: found.; the files in mp3.1 to
   mp3.files (a folder's files together). */
listAudio: procedure expose path. found. mp3. files
  args = ''
  do k = 1 to path.0
    args = args', path.'k
  end
  interpret "call mpgListFiles 'found.'" args          /* every path in one call: each folder once */
  files = found.0
  do k = 1 to files
    mp3.k = found.k
  end
  return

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
  call lineout stderr, 'usage:' command '[--apply] [--per-file] [--from=CP] [--v1=CP] PATH ...  (--help tells more)'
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

/* usage: sonotag covers [--apply] [--add] PATH ...
   (also: regina ./covers.rexx [OPTIONS] PATH ...)

   Album covers of every folder that holds audio files (MP3, FLAC, Ogg
   Vorbis, Opus, MP4) under the folders given (subfolders and symbolic
   links included) and of the files named, read and written with
   mpgReadInfo, mpgReadPicture and mpgWriteInfo:
   - the front cover inside the folder's files (the first file that has one;
     else the first picture found) is saved as cover.jpg beside them, or
     cover.png, cover.gif, cover.webp when the picture is of that kind; a
     cover file already in the folder is left as it is;
   --add    files of the folder without a front cover get one: the folder's
            cover file (cover.jpg, cover.png, folder.jpg, front.jpg), or the
            one saved from another file of the folder.
   --apply  write; without it nothing is changed and each step is only told.
   --help   this text
   A name with spaces may go in double quotes. Exit status: 0 when every
   step went well, 1 when any failed, 2 on a wrong command line, 3 when
   the library cannot be loaded.
   Example:  sonotag covers --add ~/Music   then   sonotag covers --apply --add ~/Music */
parse arg args
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
command = value('SONOTAG_COMMAND', , 'ENVIRONMENT')
if command = '' then command = 'covers'
apply = 0; add = 0; line = ''
do while args <> ''
  parse var args word args
  select
    when word = '--help' | word = '-h' then call help
    when word = '--apply' then apply = 1
    when word = '--add' then add = 1
    when left(word, 2) = '--' then call usage 'unknown option' word '(the options: --apply, --add)'
    otherwise
      line = strip(word args)
      leave
  end
end
if line = '' then call usage 'no folder or file named'
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
parse version interpreter
if pos('ooRexx', interpreter) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgListFiles') <> 0 then signal noLibrary

call splitPaths line
call listAudio
folders = 0; saved = 0; present = 0; none = 0; given = 0; failed = 0
do i = 1 to found.problem.0
  call lineout stderr, command': skipped' found.problem.i
  if pos('already listed', found.problem.i) = 0 then failed = failed + 1
end

/* A folder's files come together in the list. */
i = 1
do while i <= files
  folder = folderOf(mp3.i)
  first = i
  do while i <= files
    if folderOf(mp3.i) \== folder then leave
    i = i + 1
  end
  folders = folders + 1
  call doFolder folder, first, i - 1
end

say
if apply then say folders 'folders:' saved 'covers saved,' present 'had a cover file,' none 'without any cover;',
    given 'files given a cover,' failed 'failed'
else say folders 'folders:' saved 'covers to save,' present 'had a cover file,' none 'without any cover;',
    given 'files to give a cover,' failed 'failed'
if others > 0 then say found.0 'audio files,' files 'read,' others 'in other formats ('otherKinds') not read'
if \apply then say 'Nothing was changed (a dry run): add --apply to write.'
exit failed > 0

/* One album folder: mp3.from to mp3.upto. */
doFolder: procedure expose mp3. apply add saved present none given failed stderr command
  parse arg folder, from, upto
  /* Each file's pictures: which is its front cover (0: none). */
  source = 0; pick = 0
  do k = from to upto
    drop info.
    front.k = 0; pics.k = 0
    r = mpgReadInfo(mp3.k, 'info', 'pictures')
    if r <> 0 then do
      call lineout stderr, command': cannot read' mp3.k '('subword(r, 2)')'
      failed = failed + 1
      iterate
    end
    pics.k = info.picture.0
    do n = 1 to info.picture.0
      descs.k.n = info.picture.n.desc
      if info.picture.n.type = 3 & front.k = 0 then front.k = n
    end
    if front.k > 0 & (source = 0 | front.source = 0) then do
      source = k; pick = front.k; kind = info.picture.pick.mime; bytes = info.picture.pick.size
    end
    else if source = 0 & pics.k > 0 then do
      source = k; pick = 1; kind = info.picture.1.mime; bytes = info.picture.1.size
    end
  end

  /* The folder's cover file: one already there, or saved from a file. */
  cover = ''
  do n = 1 to 4
    name = folder'/'word('cover.jpg cover.png folder.jpg front.jpg', n)
    if stream(name, 'c', 'query exists') <> '' then do
      cover = name
      leave
    end
  end
  if cover <> '' then do
    present = present + 1
    say folder': has' filePart(cover)
  end
  else if source > 0 then do
    cover = folder'/cover.'extensionOf(kind)
    if \apply then do
      say folder': would save' filePart(cover) '('bytes 'bytes) from' filePart(mp3.source)
      saved = saved + 1
    end
    else do
      r = mpgReadPicture(mp3.source, pick, cover)
      if r = 0 then do
        say folder': saved' filePart(cover) '('bytes 'bytes) from' filePart(mp3.source)
        saved = saved + 1
      end
      else do
        say folder': cannot save' filePart(cover)':' subword(r, 2)
        failed = failed + 1
        cover = ''
      end
    end
  end
  else do
    none = none + 1
    say folder': no cover in its files and no cover file'
  end
  if \add | cover = '' then return

  /* Files without a front cover get the folder's one. */
  do k = from to upto
    if front.k > 0 then iterate
    if \apply then do
      say '  would add' filePart(cover) 'to' filePart(mp3.k)
      given = given + 1
      iterate
    end
    drop w.
    n = pics.k + 1
    w.picture.0 = n
    w.picture.n.type = 3
    w.picture.n.desc = freeDescription(k)
    w.picture.n.file = cover
    r = mpgWriteInfo(mp3.k, 'w')
    if word(r, 1) = 0 then do
      say '  added' filePart(cover) 'to' filePart(mp3.k)
      given = given + 1
    end
    else do
      say '  failed:' mp3.k':' subword(r, 2)
      failed = failed + 1
    end
  end
  return

/* A description no picture of file k has: a new picture with the same one
   as an old one would take its place. */
freeDescription: procedure expose pics. descs.
  parse arg k
  do try = 1
    wanted = 'Front cover'
    if try > 1 then wanted = wanted try
    do n = 1 to pics.k
      if descs.k.n == wanted then leave
    end
    if n > pics.k then return wanted
  end

/* The usual file name extension of a picture's MIME type. */
extensionOf: procedure
  parse arg kind
  select
    when kind = 'image/png' then return 'png'
    when kind = 'image/gif' then return 'gif'
    when kind = 'image/webp' then return 'webp'
    otherwise return 'jpg'
  end

folderOf: procedure
  parse arg path
  at = lastpos('/', path)
  if at = 0 then return '.'
  return left(path, at - 1)

filePart: procedure
  parse arg path
  return substr(path, lastpos('/', path) + 1)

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

/* mpgListFiles over path.1 to path.0: found.; the files read (MP3, FLAC,
   Ogg, MP4) in mp3.1 to mp3.files (a folder's files together), the others
   counted in `others` with their kinds in `otherKinds`. */
listAudio: procedure expose path. found. mp3. files others otherKinds
  args = ''
  do k = 1 to path.0
    args = args', path.'k
  end
  interpret "call mpgListFiles 'found.'" args          /* every path in one call: each folder once */
  files = 0; others = 0; otherKinds = ''
  do k = 1 to found.0
    f = nameExtension(found.k)
    if wordpos(f, 'aac wav aif aiff wma ape wv mpc') = 0 then do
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
nameExtension: procedure
  parse arg path
  dot = lastpos('.', path)
  if dot <= lastpos('/', path) + 1 then return ''
  return translate(substr(path, dot + 1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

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
  call lineout stderr, 'usage:' command '[--apply] [--add] PATH ...  (--help tells more)'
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
    say 'covers: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'covers: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

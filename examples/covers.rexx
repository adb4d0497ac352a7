/* covers.rexx [--apply] [--add] DIR
   Album covers of every folder under DIR that holds MP3 files (subfolders
   included), read and written with mpgReadInfo, mpgReadPicture and
   mpgWriteInfo:
   - the front cover inside the folder's files (the first file that has one;
     else the first picture found) is saved as cover.jpg beside them, or
     cover.png, cover.gif, cover.webp when the picture is of that kind; a
     cover file already in the folder is left as it is;
   --add    files of the folder without a front cover get one: the folder's
            cover file (cover.jpg, cover.png, folder.jpg, front.jpg), or the
            one saved from another file of the folder.
   --apply  write; without it nothing is changed and each step is only told.
   Exit status: 0 when every step went well, 1 when any failed, 2 on a
   wrong command line, 3 when the library cannot be loaded.
   Run it as:  regina ./covers.rexx DIR   (or: rexx covers.rexx DIR)        */
parse arg args
apply = 0; add = 0; dir = ''
do while args <> ''
  parse var args word args
  select
    when word = '--apply' then apply = 1
    when word = '--add' then add = 1
    when left(word, 2) = '--' then do
      say 'covers: unknown option' word '(the options: --apply, --add)'
      exit 2
    end
    otherwise
      dir = strip(word args)
      leave
  end
end
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
if dir = '' then do
  say 'usage: regina ./covers.rexx [--apply] [--add] DIR'
  exit 2
end
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgReadPicture') <> 0 then signal noLibrary

if \listFiles(dir) then do
  call lineout stderr, 'covers: cannot list' dir
  exit 1
end

/* The files come sorted, so a folder's files are next to each other. */
folders = 0; saved = 0; present = 0; none = 0; given = 0; failed = 0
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
say folders 'folders:' saved 'covers saved,' present 'had a cover file,' none 'without any cover;',
    given 'files given a cover,' failed 'failed'
if \apply then say 'Nothing was changed (a dry run): add --apply to write.'
exit failed > 0

/* One album folder: mp3.from to mp3.upto. */
doFolder: procedure expose mp3. apply add saved present none given failed stderr
  parse arg folder, from, upto
  /* Each file's pictures: which is its front cover (0: none). */
  source = 0; pick = 0
  do k = from to upto
    drop info.
    front.k = 0; pics.k = 0
    r = mpgReadInfo(mp3.k, 'info', 'pictures')
    if r <> 0 then do
      call lineout stderr, 'covers: cannot read' mp3.k '('subword(r, 2)')'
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

/* Every regular file under `folder` whose name ends in .mp3 (any case), in
   mp3.1 to mp3.files, a folder's files together. */
listFiles: procedure expose mp3. files
  trace off
  parse arg folder
  quoted = "'" || changestr("'", folder, "'\''") || "'"
  address system 'test -d' quoted
  if rc <> 0 then return 0
  /* sorted by folder first, so that no subfolder comes between a folder's files */
  address system 'find' quoted '-type f -iname "*.mp3" -printf "%h\t%p\n" | LC_ALL=C sort | cut -f2-',
    with output stem mp3.
  if rc <> 0 then return 0
  files = mp3.0
  return 1

noLibrary:
  say 'cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

/* mp3tags.rexx DIR
   Lists the ID3v1 tag and the frame header of every MP3 file under DIR
   (subfolders included) as a table, with a summary at the end. Large folders
   get a progress line on standard error.
   Run it as:  regina ./mp3tags.rexx DIR   (or: rexx mp3tags.rexx DIR)    */
parse arg dir
dir = strip(dir)
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
if dir = '' then do
  say 'usage: regina ./mp3tags.rexx DIR'
  exit 2
end
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('cpX2Y') <> 0 then signal noLibrary

if \listFiles(dir) then do
  call lineout stderr, 'mp3tags: cannot list' dir
  exit 1
end

say left('Artist', 20) left('Title', 24) left('Album', 20) left('Year', 4) left('Genre', 12),
    right('kbit/s', 6) right('Hz', 6) left('Mode', 14) 'File'
say copies('-', 20) copies('-', 24) copies('-', 20) copies('-', 4) copies('-', 12),
    copies('-', 6) copies('-', 6) copies('-', 14) copies('-', 4)
tagged = 0; untagged = 0; skipped = 0; bytes = 0
do i = 1 to files
  if files >= 200 & i // 100 = 0 then
    call lineout stderr, 'mp3tags:' i 'of' files 'files'
  name = file.i
  /* The tag functions take names of up to 255 bytes: a longer path (deep
     folders with Cyrillic names, say) is opened from inside its folder. */
  here = directory()
  short = name
  if length(name) > 255 then do
    slash = lastpos('/', name)
    if directory(left(name, slash - 1)) <> '' then short = substr(name, slash + 1)
  end
  tag = mpgCreateTag(short, 1)
  call mpgReadTag tag
  call mpgGetHeader tag, 'hdr.'
  if hdr.size < 0 then hdr.size = stream(short, 'c', 'query size')  /* a file under 128 bytes */
  call directory here
  if hdr.size = '' then do
    skipped = skipped + 1
    call lineout stderr, 'mp3tags: cannot read' name
  end
  else do
    bytes = bytes + hdr.size
    if mpgIsThereATag(tag) = 1 then do
      tagged = tagged + 1
      say left(mpgGetArtist(tag), 20) left(mpgGetTitle(tag), 24) left(mpgGetAlbum(tag), 20),
          left(mpgGetYear(tag), 4) left(mpgGenreToString(mpgGetGenre(tag)), 12),
          right(hdr.bitrate, 6) right(hdr.samplerate, 6) left(hdr.channelmode, 14) name
    end
    else do
      untagged = untagged + 1
      say left('(no tag)', 20) left('', 24) left('', 20) left('', 4) left('', 12),
          right(hdr.bitrate, 6) right(hdr.samplerate, 6) left(hdr.channelmode, 14) name
    end
  end
  call mpgFreeTag tag
end
say
say files 'MP3 files:' tagged 'with a tag,' untagged 'without,' skipped 'unreadable;',
    format(bytes / 1048576, , 1) 'MB in all'
exit 0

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

/* mp3tags.rexx DIR
   Lists every MP3 file under DIR (subfolders included) with its title,
   artist, album, track, length, bit rate (with "VBR" when it varies) and the
   tags it has, read with mpgReadInfo: ID3v2 and ID3v1 tags in UTF-8, and the
   real audio stream after them. A summary follows; large folders get a
   progress line on standard error.
   Run it as:  regina ./mp3tags.rexx DIR   (or: rexx mp3tags.rexx DIR)      */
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
if RxFuncQuery('mpgReadInfo') <> 0 then signal noLibrary

if \listFiles(dir) then do
  call lineout stderr, 'mp3tags: cannot list' dir
  exit 1
end

say left('Artist', 20) left('Title', 24) left('Album', 20) right('#', 3) right('Time', 6),
    right('kbit/s', 10) left('Tags', 16) 'File'
say copies('-', 20) copies('-', 24) copies('-', 20) copies('-', 3) copies('-', 6),
    copies('-', 10) copies('-', 16) copies('-', 4)
tagged = 0; untagged = 0; skipped = 0; noaudio = 0; seconds = 0
do i = 1 to files
  if files >= 200 & i // 100 = 0 then
    call lineout stderr, 'mp3tags:' i 'of' files 'files'
  name = file.i
  drop info.
  answer = mpgReadInfo(name, 'info')
  if answer <> 0 then do
    skipped = skipped + 1
    call lineout stderr, 'mp3tags: cannot read' name '('subword(answer, 2)')'
    iterate
  end
  if info.tags = '' then untagged = untagged + 1
  else tagged = tagged + 1
  if info.valid = 1 then do
    seconds = seconds + info.duration
    whole = format(info.duration, , 0)         /* rounded first: 179.6 s is 3:00, not 2:60 */
    time = whole % 60':'right(whole // 60, 2, '0')
    rate = info.bitrate
    if info.vbr = 1 then rate = 'VBR' rate
  end
  else do
    noaudio = noaudio + 1
    time = ''; rate = 'no audio'
  end
  kinds = info.tags; if kinds = '' then kinds = '(none)'
  say cut(info.artist, 20) cut(info.title, 24) cut(info.album, 20) right(info.track, 3) right(time, 6),
      right(rate, 10) left(kinds, 16) name
end
say
say files 'MP3 files:' tagged 'with tags,' untagged 'without,' skipped 'unreadable,' noaudio 'without audio;',
    seconds % 3600 'h' right(seconds % 60 // 60, 2, '0') 'min of audio'
exit 0

/* The first n characters of UTF-8 text, padded: columns line up on a terminal. */
cut: procedure
  parse arg s, n
  out = ''; count = 0
  do i = 1 to length(s) while count < n
    c = substr(s, i, 1)
    if c2d(c) < 128 | c2d(c) >= 192 then count = count + 1
    if count > n then leave
    out = out || c
  end
  /* the continuation bytes of the last character */
  do while i <= length(s)
    c = substr(s, i, 1)
    if c2d(c) < 128 | c2d(c) >= 192 then leave
    out = out || c; i = i + 1
  end
  return out || copies(' ', n - count)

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

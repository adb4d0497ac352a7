/* mp3tags.rexx [--full] PATH ...
   Lists every audio file under the folders given (subfolders included, and
   folders and files reached by symbolic links) and every file named
   outright, with its title, artist, album, track, length, bit rate (with
   "VBR" when it varies) and the tags it has, read with mpgReadInfo: MP3
   with its ID3v2 and ID3v1 tags, FLAC, Ogg Vorbis, Opus and MP4 with
   theirs, all in UTF-8, and the real audio stream. A summary follows, with
   the files of each format; large folders get a progress line on standard
   error.
   --full   every field of each file instead of a table row: the named
            fields, every frame of the ID3v2 tag (user texts, web links,
            private data by size) and the pictures by type and size.
   A name with spaces may go in double quotes. Exit status: 0 when every
   file was read, 1 when any could not be (each named on standard error),
   2 on a wrong command line, 3 when the library cannot be loaded.
   Run it as:  regina ./mp3tags.rexx DIR   (or: rexx mp3tags.rexx DIR)      */
parse arg args
full = 0; line = ''
do while args <> ''
  parse var args word args
  if word = '--full' then full = 1
  else if left(word, 2) = '--' then do
    say 'mp3tags: unknown option' word '(the options: --full)'
    exit 2
  end
  else do
    line = strip(word args)
    leave
  end
end
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
if line = '' then do
  say 'usage: regina ./mp3tags.rexx [--full] PATH ...'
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

/* Every audio file under the paths (and files named outright whatever
   their names), each read. */
call splitPaths line
call listAudio
problems = 0                            /* a link back to a folder is no failure */
do i = 1 to found.problem.0
  call lineout stderr, 'mp3tags: skipped' found.problem.i
  if pos('already listed', found.problem.i) = 0 then problems = problems + 1
end

if \full then say left('Artist', 20) left('Title', 24) left('Album', 20) right('#', 3) right('Time', 6),
    right('kbit/s', 10) left('Tags', 16) 'File'
if \full then say copies('-', 20) copies('-', 24) copies('-', 20) copies('-', 3) copies('-', 6),
    copies('-', 10) copies('-', 16) copies('-', 4)
tagged = 0; untagged = 0; skipped = 0; noaudio = 0; seconds = 0
kinds. = 0; kindList = ''
do i = 1 to files
  if files >= 200 & i // 100 = 0 then
    call lineout stderr, 'mp3tags:' i 'of' files 'files'
  name = mp3.i
  drop info.
  if full then answer = mpgReadInfo(name, 'info', 'full')
  else answer = mpgReadInfo(name, 'info')
  if answer <> 0 then do
    skipped = skipped + 1
    call lineout stderr, 'mp3tags: cannot read' name '('subword(answer, 2)')'
    iterate
  end
  if info.tags = '' then untagged = untagged + 1
  else tagged = tagged + 1
  kind = info.format; if kind = '' then kind = 'unknown'
  if wordpos(kind, kindList) = 0 then kindList = kindList kind
  kinds.kind = kinds.kind + 1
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
  shown = info.tags; if shown = '' then shown = '(none)'
  if full then do
    call showAll name, time, rate, shown
    iterate
  end
  say cut(info.artist, 20) cut(info.title, 24) cut(info.album, 20) right(info.track, 3) right(time, 6),
      right(rate, 10) left(shown, 16) name
end
say
formats = ''
do k = 1 to words(kindList)
  kind = word(kindList, k)
  formats = formats', 'kinds.kind kind
end
if formats <> '' then formats = ' ('substr(formats, 3)')'
say files 'audio files'formats':' tagged 'with tags,' untagged 'without,' skipped 'unreadable,',
    noaudio 'without audio;' seconds % 3600 'h' right(seconds % 60 // 60, 2, '0') 'min of audio'
exit skipped + problems > 0

/* Every field of one file: the named ones that hold a value, then each
   frame and picture of the ID3v2 tag. */
showAll: procedure expose info.
  parse arg name, time, rate, kinds
  say name
  say '  ' || left('TAGS', 12) kinds
  if info.valid = 1 & info.mpegversion <> '' then say '  ' || left('AUDIO', 12) 'MPEG' info.mpegversion,
    'layer' info.layer',' info.samplerate 'Hz,' rate 'kbit/s,' time
  else if info.valid = 1 then do
    bits = ''; if info.bitspersample <> '' then bits = info.bitspersample 'bits,'
    say '  ' || left('AUDIO', 12) info.format '('info.codec'),' info.samplerate 'Hz,' info.channels 'channels,',
      bits rate 'kbit/s,' time
  end
  names = 'TITLE ARTIST ALBUM ALBUMARTIST TRACK TRACKS DISC DISCS DATE YEAR GENRE',
          'COMPOSER BPM COMPILATION COMMENT LYRICS'
  do k = 1 to words(names)
    field = word(names, k)
    val = value('info.'field)
    if val == '' then iterate
    if pos('0a'x, val) > 0 then val = lineCount(val)
    say '  ' || left(field, 12) val
  end
  if info.frame.0 > 0 then say '  frames:'
  do k = 1 to info.frame.0
    what = info.frame.k.id
    if info.frame.k.desc <> '' then what = what '"'info.frame.k.desc'"'
    if info.frame.k.lang <> '' then what = what '('info.frame.k.lang')'
    val = info.frame.k.text
    if val == '' then val = '('info.frame.k.size 'bytes)'
    else if pos('0a'x, val) > 0 then val = lineCount(val)
    say '    ' || cut(what, 32) val
  end
  if info.picture.0 > 0 then say '  pictures:'
  do k = 1 to info.picture.0
    line = '    ' || k':' pictureType(info.picture.k.type)',' info.picture.k.mime',' info.picture.k.size 'bytes'
    if info.picture.k.desc <> '' then line = line', "'info.picture.k.desc'"'
    say line
  end
  return

/* Lyrics and other text of several lines, shown by their first line. */
lineCount: procedure
  parse arg text
  parse var text first '0a'x
  return first '... ('countOf('0a'x, text) + 1 'lines)'

countOf: procedure
  parse arg needle, haystack
  n = 0; at = pos(needle, haystack)
  do while at > 0
    n = n + 1; at = pos(needle, haystack, at + 1)
  end
  return n

/* The kinds of picture an ID3v2 tag names (0 to 20). */
pictureType: procedure
  parse arg type
  names = 'other|file icon|other file icon|front cover|back cover|leaflet page|media|lead artist|',
       || 'artist|conductor|band|composer|lyricist|recording location|during recording|',
       || 'during performance|video capture|a bright coloured fish|illustration|band logotype|',
       || 'publisher logotype'
  if datatype(type, 'W') & type >= 0 & type <= 20 then do
    do type; parse var names . '|' names; end
    parse var names name '|'
    return name '('type')'
  end
  return 'type' type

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

/* mpgListFiles over path.1 to path.0: found.; the files to read in mp3.1
   to mp3.files. */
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
    say 'mp3tags: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'mp3tags: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

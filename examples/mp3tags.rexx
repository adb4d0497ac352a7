/* usage: sonotag tags [--full | --csv | --json] [--fields=NAME,...] PATH ...
   (also: regina ./mp3tags.rexx [OPTIONS] PATH ...)

   Lists every audio file under the folders given (subfolders included, and
   folders and files reached by symbolic links) and every file named
   outright: MP3 with its ID3v2, APEv2 and ID3v1 tags, FLAC, Ogg Vorbis,
   Opus, MP4 and WAV with theirs, read with mpgReadInfo, all in UTF-8.
   A table by default (artist, title, album, track, time, bit rate, tags,
   file; each value whole, the columns as wide as what they hold), then a
   summary with the files of each format.

   --full          every field of each file instead of a table row, every
                   frame of its tag (user texts, web links, private data by
                   size) and its pictures by type and size; where 8-bit
                   text reads otherwise than its label (Latin-1) says, as
                   players that trust the label show it too
   --csv           one row per file, a header row first: FILE and every
                   variable mpgReadInfo sets, by their names; UTF-8, values
                   in double quotes where they hold a comma, a quote or a
                   line end (RFC 4180); no summary
   --json          one JSON object per line and file (JSON Lines), its keys
                   the same names in small letters, its values texts
   --fields=LIST   only these variables, in this order (TITLE,ARTIST,...;
                   any case): the table's columns, or the CSV's or JSON's
   --help          this text

   A name with spaces may go in double quotes. Exit status: 0 when every
   file was read, 1 when any could not be (each named on standard error),
   2 on a wrong command line, 3 when the library cannot be loaded.
   Example:  sonotag tags --csv --fields=artist,album,title ~/Music      */
parse arg args
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
command = value('SONOTAG_COMMAND', , 'ENVIRONMENT')
if command = '' then command = 'mp3tags'
/* Every variable mpgReadInfo sets, in the order the CSV and JSON give them. */
variables = 'TITLE ARTIST ALBUM ALBUMARTIST TRACK TRACKS DISC DISCS DATE YEAR GENRE COMPOSER',
  'BPM COMPILATION COMMENT LYRICS TAGS VALID FORMAT CODEC MPEGVERSION LAYER SAMPLERATE CHANNELS',
  'CHANNELMODE BITSPERSAMPLE VBR BITRATE FRAMES DURATION AUDIOSTART SIZE'
mode = 'table'; chosen = ''; line = ''
do while args <> ''
  parse var args word args
  lowered = lower(word)
  select
    when lowered = '--help' | lowered = '-h' then call help
    when lowered = '--full' then mode = 'full'
    when lowered = '--csv' then mode = 'csv'
    when lowered = '--json' then mode = 'json'
    when left(lowered, 9) = '--fields=' then do
      chosen = translate(translate(substr(word, 10)), ' ', ',')
      if chosen = '' then call usage 'names no variable:' word
      do k = 1 to words(chosen)
        if wordpos(word(chosen, k), variables 'FILE') = 0 then
          call usage word(chosen, k) 'is not a variable mpgReadInfo sets (' || variables')'
      end
    end
    when left(word, 2) = '--' then call usage 'unknown option' word
    otherwise
      line = strip(word args)
      leave
  end
end
if line = '' then call usage 'no folder or file named'
if mode = 'full' & chosen <> '' then call usage '--fields goes with the table, --csv and --json'
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
if pos('ooRexx', version) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('mpgListFiles') <> 0 then signal noLibrary
progress = value('SONOTAG_PROGRESS', , 'ENVIRONMENT') = 1

/* Every audio file under the paths (and files named outright whatever
   their names), each read. */
call splitPaths line
call listAudio
problems = 0                            /* a link back to a folder is no failure */
do i = 1 to found.problem.0
  call lineout stderr, command': skipped' found.problem.i
  if pos('already listed', found.problem.i) = 0 then problems = problems + 1
end

/* The table's columns: a heading and a way to get each value. */
if chosen = '' then do
  heads = 'Artist Title Album # Time kbit/s Tags File'
  getters = 'ARTIST TITLE ALBUM TRACK :time :rate :tags :file'
  rights = '0 0 0 1 1 1 0 0'
end
else do
  heads = ''; getters = ''; rights = ''
  do k = 1 to words(chosen)
    v = word(chosen, k)
    heads = heads v
    if v = 'FILE' then getters = getters ':file'
    else getters = getters v
    rights = rights (wordpos(v, 'TRACK TRACKS DISC DISCS BPM SAMPLERATE CHANNELS BITSPERSAMPLE',
                     'BITRATE FRAMES DURATION AUDIOSTART SIZE') > 0)
  end
end
/* The CSV's and JSON's fields. */
exported = 'FILE' variables
if chosen <> '' then exported = chosen
/* Only the variables shown (and those the summary counts) are asked for:
   a script pays the interpreter for each variable set. */
readHow = 'fields=TAGS,FORMAT,VALID,DURATION,BITRATE,VBR'
if chosen = '' & mode = 'table' then readHow = readHow',ARTIST,TITLE,ALBUM,TRACK'
else if chosen = '' then readHow = ''
do k = 1 to words(chosen)
  if word(chosen, k) <> 'FILE' then readHow = readHow','word(chosen, k)
end

if mode = 'csv' then call charout , csvRow(exported, 'heading')
rows = 0
tagged = 0; untagged = 0; skipped = 0; noaudio = 0; seconds = 0
kinds. = 0; kindList = ''
do i = 1 to files
  if progress & (i // 20 = 0 | i = files) then
    call charout stderr, '0d'x || command':' i 'of' files 'files'
  name = mp3.i
  drop info.
  if mode = 'full' then answer = mpgReadInfo(name, 'info', 'full')
  else answer = mpgReadInfo(name, 'info', readHow)
  if answer <> 0 then do
    skipped = skipped + 1
    call clearProgress
    call lineout stderr, command': cannot read' name '('subword(answer, 2)')'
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
  select
    when mode = 'full' then do
      call clearProgress
      call showAll name, time, rate, shown
    end
    when mode = 'csv' then call charout , csvRow(exported)
    when mode = 'json' then call charout , jsonRow(exported)
    otherwise
      rows = rows + 1
      do c = 1 to words(getters)
        g = word(getters, c)
        select
          when g = ':time' then cell.rows.c = time
          when g = ':rate' then cell.rows.c = rate
          when g = ':tags' then cell.rows.c = shown
          when g = ':file' then cell.rows.c = name
          otherwise cell.rows.c = oneLine(value('info.'g))
        end
      end
  end
end
call clearProgress
if mode = 'csv' | mode = 'json' then exit skipped + problems > 0

if mode = 'table' then call printTable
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

/* The rows gathered, each column as wide as its widest value, so that no
   value is cut; the last column is not padded. */
printTable:
  columns = words(heads)
  do c = 1 to columns
    width.c = length(word(heads, c))
    do r = 1 to rows
      width.c = max(width.c, display(cell.r.c))
    end
  end
  out = ''; rule = ''
  do c = 1 to columns
    out = out pad(word(heads, c), width.c, word(rights, c), c = columns)
    rule = rule copies('-', width.c)
  end
  say substr(out, 2)
  say substr(rule, 2)
  do r = 1 to rows
    out = ''
    do c = 1 to columns
      out = out pad(cell.r.c, width.c, word(rights, c), c = columns)
    end
    say substr(out, 2)
  end
  return

/* A value in a column of `width` characters, to the right or the left. */
pad: procedure
  parse arg text, width, toRight, last
  fill = copies(' ', width - display(text))
  if toRight then return fill || text
  if last then return text
  return text || fill

/* The characters of UTF-8 text as a terminal shows them: one each, the
   continuation bytes not counted. */
display: procedure
  parse arg s
  n = length(s)
  do i = 1 to length(s)
    b = c2d(substr(s, i, 1))
    if b >= 128 & b < 192 then n = n - 1
  end
  return n

/* Text of several lines (lyrics, a long comment) by its first line. */
oneLine: procedure
  parse arg text
  if pos('0a'x, text) = 0 & pos('0d'x, text) = 0 then return text
  parse var text first '0a'x
  return strip(first, 'T', '0d'x) '...'

/* One CSV row of the fields, or their names when `heading` is given. */
csvRow: procedure expose info. name
  parse arg fields, heading
  row = ''
  do k = 1 to words(fields)
    v = word(fields, k)
    if heading <> '' then cell = v
    else if v = 'FILE' then cell = name
    else cell = value('info.'v)
    if verify(cell, ',"' || '0d0a'x, 'M') > 0 then cell = '"' || changestr('"', cell, '""') || '"'
    row = row',' || cell
  end
  return substr(row, 2) || '0a'x

/* One JSON object of the fields, on one line. */
jsonRow: procedure expose info. name
  parse arg fields
  row = ''
  do k = 1 to words(fields)
    v = word(fields, k)
    if v = 'FILE' then cell = name
    else cell = value('info.'v)
    row = row', "'lower(v)'": "'jsonText(cell)'"'
  end
  return '{'substr(row, 3)'}' || '0a'x

/* Text as the inside of a JSON string: quotes, backslashes and control
   characters escaped, the UTF-8 bytes as they are. */
jsonText: procedure
  parse arg s
  s = changestr('\', s, '\\')
  s = changestr('"', s, '\"')
  controls = xrange('00'x, '1f'x) || '7f'x
  if verify(s, controls, 'M') = 0 then return s
  out = ''
  do i = 1 to length(s)
    c = substr(s, i, 1)
    select
      when c == '0a'x then out = out'\n'
      when c == '0d'x then out = out'\r'
      when c == '09'x then out = out'\t'
      when verify(c, controls) = 0 then out = out'\u00'c2x(c)
      otherwise out = out || c
    end
  end
  return out

/* Every field of one file: the named ones that hold a value, then each
   frame and picture of its tag. */
showAll: procedure expose info.
  parse arg name, time, rate, kinds
  /* The text as labelled: what a player that trusts the label shows. */
  if mpgReadInfo(name, 'stored', 'latin1 frames') <> 0 then stored.frame.0 = 0
  say name
  say '  ' || left('TAGS', 12) kinds
  if info.valid = 1 & info.mpegversion <> '' then say '  ' || left('AUDIO', 12) 'MPEG' info.mpegversion,
    'layer' info.layer',' info.samplerate 'Hz,' rate 'kbit/s,' time
  else if info.valid = 1 then do
    what = info.format '('info.codec'),' info.samplerate 'Hz,' info.channels 'channels,'
    if info.bitspersample <> '' then what = what info.bitspersample 'bits,'
    say '  ' || left('AUDIO', 12) what rate 'kbit/s,' time
  end
  names = 'TITLE ARTIST ALBUM ALBUMARTIST TRACK TRACKS DISC DISCS DATE YEAR GENRE',
          'COMPOSER BPM COMPILATION COMMENT LYRICS'
  do k = 1 to words(names)
    field = word(names, k)
    val = value('info.'field)
    if val == '' then iterate
    if pos('0a'x, val) > 0 then val = lineCount(val)
    say '  ' || left(field, 12) val
    if info.frame.0 = 0 & symbol('STORED.'field) = 'VAR' then
      if value('stored.'field) \== value('info.'field) then say '  ' || left('', 12) 'labelled Latin-1:' shown(value('stored.'field))
  end
  if info.frame.0 > 0 then say '  frames:'
  do k = 1 to info.frame.0
    what = info.frame.k.id
    if info.frame.k.desc <> '' then what = what '"'info.frame.k.desc'"'
    if info.frame.k.lang <> '' then what = what '('info.frame.k.lang')'
    val = info.frame.k.text
    if val == '' then val = '('info.frame.k.size 'bytes)'
    else if pos('0a'x, val) > 0 then val = lineCount(val)
    say '    ' || left(what, max(32, display(what)) + length(what) - display(what)) val
    if k <= stored.frame.0 then if stored.frame.k.text \== info.frame.k.text then
      say '    ' || left('', 32) 'labelled Latin-1:' shown(stored.frame.k.text)
  end
  if info.picture.0 > 0 then say '  pictures:'
  do k = 1 to info.picture.0
    line = '    ' || k':' pictureType(info.picture.k.type)',' info.picture.k.mime',' info.picture.k.size 'bytes'
    if info.picture.k.desc <> '' then line = line', "'info.picture.k.desc'"'
    say line
  end
  return

/* Stored text as a terminal can show it: its first line, and control
   characters (what CP866 bytes read as Latin-1 partly are) as "?". */
shown: procedure
  parse arg text
  if pos('0a'x, text) > 0 then text = lineCount(text)
  if pos('c2'x, text) > 0 then do c = 128 to 159          /* U+0080-U+009F */
    text = changestr('c2'x || d2c(c), text, '?')
  end
  return translate(text, copies('?', 32), xrange('00'x, '1f'x))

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

/* The progress line taken away before other output on standard error. */
clearProgress:
  if progress then call charout stderr, '0d'x || copies(' ', 60) || '0d'x
  return

lower: return translate(arg(1), 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')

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
  call lineout stderr, 'usage:' command '[--full | --csv | --json] [--fields=NAME,...] PATH ...  (--help tells more)'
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

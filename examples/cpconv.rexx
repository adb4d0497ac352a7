/* usage: sonotag conv [--from CP] [--to CP] [--classic] IN OUT
   (also: regina ./cpconv.rexx [OPTIONS] IN OUT, or the older order
   IN OUT [TO [FROM]])

   Converts a text file between the Cyrillic codepages and UTF-8.
   --from CP   the source's encoding; without it the source is detected
               from the whole file
   --to CP     the target's encoding; UTF-8 when not given
   CP is 1 or win1251, 2 or cp866, 3 or koi8r, 4 or utf8, 5 or latin1, or
   any other name cpConvert takes (cp1251, windows-1251, ibm866, koi8-r,
   utf-8, iso-8859-1; any case); "--from=CP" is taken too.
   Every letter is converted exactly (cpConvert); a character the target
   lacks becomes "?", and how many did is said. --classic converts with the
   library's original tables (cpX2Y, codepages 1 to 3 only, the target
   win1251 when not given), for output that must match those bytes. Line
   ends (LF, CR LF or CR) come out as they went in, and lines of any length
   are converted whole.
   --help      this text
   Example:  sonotag conv --from cp866 --to utf8 old.txt new.txt          */
parse arg args
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
command = value('SONOTAG_COMMAND', , 'ENVIRONMENT')
if command = '' then command = 'cpconv'
classic = 0; to = ''; from = ''; positional = ''
do while args <> ''
  parse var args word args
  select
    when word = '--help' | word = '-h' then call help
    when word = '--classic' then classic = 1
    when word = '--from' then parse var args from args
    when word = '--to' then parse var args to args
    when left(word, 7) = '--from=' then from = substr(word, 8)
    when left(word, 5) = '--to=' then to = substr(word, 6)
    when left(word, 2) = '--' then call usage 'unknown option' word
    otherwise positional = positional word
  end
end
parse var positional in out oldTo oldFrom extra
if oldTo <> '' then do                  /* the older order: IN OUT TO FROM */
  if to <> '' | from <> '' | extra <> '' then call usage 'a target named twice, or too many words'
  to = oldTo; from = oldFrom
end
if in = '' | out = '' then call usage 'two files are named: IN and OUT'
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
if pos('ooRexx', version) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('cpConvert') <> 0 then signal noLibrary
names = 'win1251 cp866 koi8r utf8 latin1'
if to = '' then to = word('4 1', classic + 1)
to = codepage(to)
if from <> '' then from = codepage(from)
if \isReadableFile(in) then call fail 1, 'not a readable file:' in

/* Read whole: a directory or a device would never give an end of lines. */
size = stream(in, 'c', 'query size')
if stream(in, 'c', 'open read') \= 'READY:' then call fail 1, 'cannot open' in
text = charin(in, 1, size)
call stream in, 'c', 'close'
if length(text) <> size then call fail 1, 'cannot read' in

if from = '' then do
  from = cpDetect(text)
  if from = 0 then from = 4             /* plain ASCII reads the same in all of them */
  if from = 5 then call fail 1, in 'does not look like Russian text in any of',
                                   'the codepages; name the source codepage'
  say 'cpconv: source detected as' word(names, from)
end

if classic then do
  if from > 3 | to > 3 then call fail 2, '--classic converts between codepages 1 to 3 only'
  converted = ''
  do p = 1 to length(text) by 255
    converted = converted || cpX2Y(piece(text, p), from, to)
  end
end
else converted = cpConvert(text, from, to)

if stream(out, 'c', 'open write replace') \= 'READY:' then call fail 1, 'cannot write' out
unwritten = charout(out, converted)
call stream out, 'c', 'close'
/* Buffered writes fail at the close, which does not say so: the size does. */
if unwritten > 0 | stream(out, 'c', 'query size') <> length(converted) then
  call fail 1, 'could not write all of' out '(disk full?)'
/* What the target lacks became "?": the count of them beyond the source's. */
lost = countstr('?', converted) - countstr('?', text)
if \classic & lost > 0 then
  call lineout stderr, 'cpconv:' lost 'characters have no equivalent in' word(names, to) 'and became "?"'
lines = countstr('0a'x, converted)
if lines = 0 then lines = countstr('0d'x, converted)
if right(converted, 1) \== '0a'x & right(converted, 1) \== '0d'x & converted \== '' then lines = lines + 1
say 'cpconv:' lines 'lines written to' out 'as' word(names, to)
exit 0

/* The (at most) 255 bytes from position p on; substr alone would pad. */
piece: procedure
  parse arg text, p
  return substr(text, p, min(255, length(text) - p + 1))

/* The number of an encoding cpConvert takes by any of its names: the one
   that reads bytes that differ in each of them the same way. */
codepage: procedure expose stderr command
  parse arg name
  probe = 'C0E0F0B8'x
  signal on syntax name unknown
  as = cpConvert(probe, name, 4)
  signal off syntax
  do n = 1 to 5
    if cpConvert(probe, n, 4) == as then return n
  end
unknown:
  call fail 2, 'unknown codepage' name

/* A regular file we may read: not a directory, a FIFO or a device. */
isReadableFile: procedure
  parse arg name
  /* The library's own check: a regular file it can open and read. The
     interpreters' stream queries take FIFOs and folders for files. */
  return word(mpgReadInfo(name, 'probe.'), 1) = 0

fail: procedure expose stderr command
  parse arg status, message
  call lineout stderr, command':' message
  exit status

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
  call lineout stderr, 'usage:' command '[--from CP] [--to CP] [--classic] IN OUT  (--help tells more)'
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
    say 'cpconv: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'cpconv: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

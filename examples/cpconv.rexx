/* cpconv.rexx IN OUT [TO [FROM]]
   Converts a text file between the Cyrillic codepages.
   TO and FROM are 1 or win1251, 2 or cp866, 3 or koi8r; TO defaults to 1.
   Without FROM the source codepage is detected from the whole file.
   The file is converted whole, 255 bytes at a time, so lines of any length
   and the line ends (LF, CR LF or CR) come out as they went in.
   Run it as:  regina ./cpconv.rexx IN OUT   (or: rexx cpconv.rexx IN OUT) */
parse arg in out to from .
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
if in = '' | out = '' then do
  say 'usage: regina ./cpconv.rexx IN OUT [TO [FROM]]   (codepages: 1 win1251, 2 cp866, 3 koi8r)'
  exit 2
end
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('cpX2Y') <> 0 then signal noLibrary
if to = '' then to = 1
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
  /* One vote per 255-byte piece of text, so long files are judged whole. */
  votes.1 = 0; votes.2 = 0; votes.3 = 0
  do p = 1 to length(text) by 255
    piece = piece(text, p)
    if verify(piece, xrange('80'x, 'FF'x), 'M') = 0 then iterate   /* plain ASCII says nothing */
    cp = cpDetermineCodepage(piece)
    votes.cp = votes.cp + 1
  end
  from = 2
  if votes.1 > votes.2 & votes.1 >= votes.3 then from = 1
  else if votes.3 > votes.2 then from = 3
  say 'cpconv: source detected as' word('win1251 cp866 koi8r', from)
end

converted = ''
do p = 1 to length(text) by 255
  converted = converted || cpX2Y(piece(text, p), from, to)
end
if stream(out, 'c', 'open write replace') \= 'READY:' then call fail 1, 'cannot write' out
unwritten = charout(out, converted)
call stream out, 'c', 'close'
/* Buffered writes fail at the close, which does not say so: the size does. */
if unwritten > 0 | stream(out, 'c', 'query size') <> length(converted) then
  call fail 1, 'could not write all of' out '(disk full?)'
lines = countstr('0a'x, converted)
if lines = 0 then lines = countstr('0d'x, converted)
if right(converted, 1) \== '0a'x & right(converted, 1) \== '0d'x & converted \== '' then lines = lines + 1
say 'cpconv:' lines 'lines written to' out 'as' word('win1251 cp866 koi8r', to)
exit 0

/* The (at most) 255 bytes from position p on; substr alone would pad. */
piece: procedure
  parse arg text, p
  return substr(text, p, min(255, length(text) - p + 1))

codepage: procedure expose stderr
  arg name
  n = wordpos(name, 'WIN1251 CP866 KOI8R')
  if n > 0 then return n
  if wordpos(name, '1 2 3') > 0 then return name
  call fail 2, 'unknown codepage' name

/* A regular file we may read: not a directory, a FIFO or a device. */
isReadableFile: procedure
  trace off
  parse arg name
  quoted = "'" || changestr("'", name, "'\''") || "'"
  address system 'test -f' quoted '-a -r' quoted
  return rc = 0

fail: procedure expose stderr
  parse arg status, message
  call lineout stderr, 'cpconv:' message
  exit status

noLibrary:
  say 'cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

/* cpconv.rexx IN OUT [TO [FROM]]
   Converts a text file line by line between the Cyrillic codepages.
   TO and FROM are 1 or win1251, 2 or cp866, 3 or koi8r; TO defaults to 1.
   Without FROM the source codepage is detected from the whole file.
   Lines of any length are converted whole, 255 bytes at a time.          */
parse arg in out to from .
if in = '' | out = '' then do
  say 'usage: regina cpconv.rexx IN OUT [TO [FROM]]   (codepages: 1 win1251, 2 cp866, 3 koi8r)'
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
if stream(in, 'c', 'query exists') = '' then do
  say 'cpconv: no file' in
  exit 1
end

lines = 0
do while lines(in) > 0
  lines = lines + 1
  line.lines = linein(in)
end
call stream in, 'c', 'close'

if from = '' then do
  /* One vote per 255-byte piece of text, so long files are judged whole. */
  votes.1 = 0; votes.2 = 0; votes.3 = 0
  do i = 1 to lines
    do p = 1 to length(line.i) by 255
      piece = piece(line.i, p)
      if verify(piece, xrange('80'x, 'FF'x), 'M') = 0 then iterate   /* plain ASCII says nothing */
      cp = cpDetermineCodepage(piece)
      votes.cp = votes.cp + 1
    end
  end
  from = 2
  if votes.1 > votes.2 & votes.1 >= votes.3 then from = 1
  else if votes.3 > votes.2 then from = 3
  say 'cpconv: source detected as' word('win1251 cp866 koi8r', from)
end
else from = codepage(from)

call stream out, 'c', 'open write replace'
do i = 1 to lines
  converted = ''
  do p = 1 to length(line.i) by 255
    converted = converted || cpX2Y(piece(line.i, p), from, to)
  end
  call lineout out, converted
end
call stream out, 'c', 'close'
say 'cpconv:' lines 'lines written to' out 'as' word('win1251 cp866 koi8r', to)
exit 0

/* The (at most) 255 bytes from position p on; substr alone would pad. */
piece: procedure
  parse arg text, p
  return substr(text, p, min(255, length(text) - p + 1))

codepage: procedure
  arg name
  n = wordpos(name, 'WIN1251 CP866 KOI8R')
  if n > 0 then return n
  if wordpos(name, '1 2 3') > 0 then return name
  say 'cpconv: unknown codepage' name
  exit 2

noLibrary:
  say 'cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

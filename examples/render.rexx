/* usage: regina ./render.rexx TEMPLATE [CONTROL]
   Renders a template through a macro engine and prints the result.

   Every template line is expanded: macro names are replaced by their
   values, and a line that starts with an @-function (@assign, @pad,
   @center, @numformat, @convsize, ...) changes the macros and prints
   nothing. The date macros @curyear, @curmonth, @curday, @curhour and
   @curmin are there from the start.

   The control file defines macros: its "macros" key lists their names,
   and each name is a key of its own:
       macros    "%ALBUM% %ARTIST%"
       %album%   "Greatest Hits"
       %artist%  "The Band"
   A macro's name is replaced wherever it stands in a line, in any case:
   with the names in %...%, the template line "Album: %ALBUM% by %ARTIST%"
   prints "Album: Greatest Hits by The Band" (a macro named ALBUM would
   take the word "Album" too).
   Repeated "row" keys make a list: a template line that starts with
   "@@row " is printed once for each row, with %ROW% holding the row's text
   and %ROWNO% its number; the two are gone again after the line. Lines
   longer than 255 bytes are expanded in pieces that end at a space.
   --help  this text                                                     */
parse arg template control .
if template = '--help' | template = '-h' then call help
parse version version
stderr = '<stderr>'; if pos('ooRexx', version) > 0 then stderr = 'STDERR'
if template = '' then do
  say 'usage: regina ./render.rexx TEMPLATE [CONTROL]'
  exit 2
end
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
parse version interpreter
if pos('ooRexx', interpreter) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('cpX2Y') <> 0 then signal noLibrary
if \isReadableFile(template) then call fail 1, 'not a readable file:' template
if control <> '' & \isReadableFile(control) then call fail 1, 'not a readable file:' control

e = macCreateEngine()
rows = 0
if control <> '' then do
  ctl = ctlCreate(control)
  if ctlWasExist(ctl) = 2 then call fail 1, 'no control file' control
  names = ctlGetValue(ctl, 'macros')
  do i = 1 to words(names)
    call macAddMacro e, word(names, i), ctlGetValue(ctl, word(names, i))
  end
  do n = 1 to 255 while ctlExistKey(ctl, 'row') = 1 & ctlGetMValue(ctl, 'row', n) \== ''
    rows = n
    row.n = ctlGetMValue(ctl, 'row', n)
  end
  call ctlFree ctl
end

do while lines(template) > 0
  line = linein(template)
  if left(line, 6) == '@@row ' then do
    do n = 1 to rows
      call macAddMacro e, '%ROWNO%', n
      call macAddMacro e, '%ROW%', row.n
      call emit substr(line, 7)
    end
    /* Gone after the rows, so that later lines keep their own words. */
    call macProcess e, '@destroy %ROWNO%'
    call macProcess e, '@destroy %ROW%'
  end
  else call emit line
end
call macFreeEngine e
exit 0

/* Expands one line. A line that is too long for one expansion, or whose
   expansion would pass 255 bytes, is expanded in pieces split at spaces,
   so that no word is cut in two and nothing is lost. */
emit: procedure expose e
  parse arg line
  used = 0
  out = expand(line)
  if \used then say out
  return

expand: procedure expose e used
  parse arg piece
  if length(piece) <= 255 then do
    result = macProcess(e, piece)
    if macEmptyLine(e) = 1 then do; used = 1; return ''; end
    if length(result) < 255 | pos(' ', piece) = 0 then return result
  end
  half = lastpos(' ', piece, max(1, length(piece) % 2))
  if half = 0 then half = pos(' ', piece)
  if half = 0 then return macProcess(e, left(piece, 255))   /* one word longer than 255 bytes */
  return expand(left(piece, half)) || expand(substr(piece, half + 1))

/* A regular file we may read: not a directory, a FIFO or a device. */
isReadableFile: procedure
  parse arg name
  /* The library's own check: a regular file it can open and read. The
     interpreters' stream queries take FIFOs and folders for files. */
  return word(mpgReadInfo(name, 'probe.'), 1) = 0

fail: procedure expose stderr
  parse arg status, message
  call lineout stderr, 'render:' message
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
    say 'render: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'render: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

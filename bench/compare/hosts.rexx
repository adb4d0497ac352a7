/* The cost of calls under the interpreter running it: COUNT calls of a
   getter (macEmptyLine) less the same loop with the built-in length, and
   mpgReadInfo over every file under DIR. Under ooRexx, HOW says whether the
   functions are registered with RxFuncAdd ("registered") or routines of
   sonotag.cls ("package"). Besides, the same loop without the call, and
   with the least any reader of mpgReadInfo's interface can cost (the
   floor's system calls and the same variables set, nothing parsed: the
   trivial library's bnchInfoBound through the SAA interface under Regina,
   bnch_oorexx's routine through ooRexx's own under "package"; not
   measured for "registered"). Prints: microseconds a call, then seconds for
   DIR with mpgReadInfo, with the loop alone, with the least reader (0 when
   not measured). */
parse arg how count dir
parse version version
oorexx = pos('ooRexx', version) > 0
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
if oorexx & how = 'package' then do
  interpret ".context~package~loadPackage('sonotag.cls')"
  parse source . . me
  interpret ".context~package~loadPackage(filespec('location', me)'bnch_oorexx.cls')"
end
if \oorexx then call RxFuncAdd 'bnchInfoBound', 'bnch_trivial', 'bnchInfoBound'
e = macCreateEngine()
call time 'r'
do count; x = length(e); end
loop = time('e')
call time 'r'
do count; x = macEmptyLine(e); end
calls = time('e')
call macFreeEngine e
call mpgListFiles 'f', dir
/* Each loop three times, in turn, and the quickest time kept: the first
   pass over the files also grows the interpreter's memory. */
reads = 1e9; alone = 1e9; least = 1e9
do pass = 1 to 3
  call time 'r'
  do i = 1 to f.0
    call mpgReadInfo f.i, 's'
  end
  reads = min(reads, time('e'))
  call time 'r'
  do i = 1 to f.0
    x = f.i
  end
  alone = min(alone, time('e'))
  if \oorexx then do
    call time 'r'
    do i = 1 to f.0
      call bnchInfoBound f.i, 's'
    end
    least = min(least, time('e'))
  end
  else if how = 'package' then do
    call time 'r'
    do i = 1 to f.0
      call bnchOoBound f.i, 's', 32, 'new'
    end
    least = min(least, time('e'))
  end
  else least = 0
end
say format((calls - loop) / count * 1e6, , 3) reads alone least

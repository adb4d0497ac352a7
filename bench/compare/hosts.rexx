/* The cost of calls under the interpreter running it: COUNT calls of a
   getter (macEmptyLine) less the same loop with the built-in length, and
   mpgReadInfo over every file under DIR. Under ooRexx, HOW says whether the
   functions are registered with RxFuncAdd ("registered") or routines of
   sonotag.cls ("package"). Prints: microseconds a call, seconds for DIR. */
parse arg how count dir
parse version version
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
if pos('ooRexx', version) > 0 & how = 'package' then
  interpret ".context~package~loadPackage('sonotag.cls')"
e = macCreateEngine()
call time 'r'
do count; x = length(e); end
loop = time('e')
call time 'r'
do count; x = macEmptyLine(e); end
calls = time('e')
call macFreeEngine e
call mpgListFiles 'f', dir
call time 'r'
do i = 1 to f.0
  call mpgReadInfo f.i, 's'
end
say format((calls - loop) / count * 1e6, , 3) time('e')

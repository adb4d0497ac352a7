/* COUNT calls of one function: a library getter, a trivial external
   function, a built-in, or none (the loop alone). */
parse arg how count
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
call RxFuncAdd 'bnchNop', 'bnch_trivial', 'bnchNop'
e = macCreateEngine()
select
  when how = 'getter' then do count; x = macEmptyLine(e); end
  when how = 'trivial' then do count; x = bnchNop(e); end
  when how = 'builtin' then do count; x = length(e); end
  otherwise do count; x = e; end
end
call macFreeEngine e

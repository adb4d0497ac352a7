/* The macro engine through macProcess and friends. */
snt.checks = 0; snt.failed = 0
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs

/* Date and time macros: a reading of the clock when the engine was made. */
before = date('S') left(time('L'), 8)   /* time('N') rounds to the nearest second */
e = macCreateEngine()
after = date('S') left(time('L'), 8)
call check macEmptyLine(e), 2                   /* nothing processed yet */
stamp = macProcess(e, '@curyear@curmonth@curday @curhour:@curmin:@cursec')
call check length(stamp), 17
call check stamp >>= before & stamp <<= after, 1
call check macProcess(e, 'Time @CurHour:@curmin'), 'Time' substr(stamp, 10, 5)
call SysSleepish
call check macProcess(e, '@curyear@curmonth@curday @curhour:@curmin:@cursec'), stamp   /* not a live clock */
call macAddMacro e, '@curhour', 'x'
call check macProcess(e, '@curhour'), 'x'
call check macAddAdditionalMacros(e), ''
call check macProcess(e, '@curhour') \== 'x', 1
call check length(macProcess(e, '@curhour')), 2

/* Text macros. */
call check macAddMacro(e, 'X', 'y'), ''
call check macProcess(e, 'eXtra x'), 'eytra y'
call check macEmptyLine(e), 2
call check macProcess(e, 'ab@nothingcd'), 'abcd'
call check macProcess(e, '@nothing   q'), '   q'
call check macEmptyLine(e), 2
call check macProcess(e, ''), ''
call macAddMacro e, '  gone  ', ''
call check macProcess(e, 'a GONE b Gone'), 'a  b '
call macAddMacro e, 'A', '1'
call macAddMacro e, 'AB', '2'
call check macProcess(e, 'ab'), '1b'
call macAddMacro e, 'a', '1'
call check macProcess(e, 'ab'), '2'
call macAddMacro e, 'W', '[V]'
call macAddMacro e, 'V', 'z'
call check macProcess(e, 'W'), '[z]'

/* Function lines: any case, leading spaces; yield empty text. */
call check macProcess(e, '@destroy X') || macProcess(e, '@Destroy A') || macProcess(e, '@DESTROY ab'), ''
call check macProcess(e, 'X A AB'), 'X A AB'
call check macProcess(e, '@assign Q 5'), ''
call check macEmptyLine(e), 1
call check macEmptyLine(e), 1                   /* asking twice changes nothing */
call check macProcess(e, 'Q'), '5'
call check macProcess(e, '   @ASSIGN Q six'), ''
call check macProcess(e, 'Q'), 'six'
call check macProcess(e, '09'x || '@assign Q 7'), '09'x || '@assign six 7'
call check macProcess(e, 'Size: @pad'), 'Size: @pad'

call check macFreeEngine(e), ''

/* The @-functions, each on an engine of its own. */
call fn 'abc', '@pad T 5', 'abc  '
call fn 'abc', '@leftpad T 5', '  abc'
call fn 'abcdefg', '@leftpad T 5', 'abcde'
call fn 'abc', '@center T 6', ' abc  '
call fn 'abc', '@centerch T 7 *', '**abc**'
call fn 'abc', '@padch T 5 -', 'abc--'
call fn 'abc', '@leftpadch T 4 0', '0abc'
call fn 'abc', '@copy T 2 1', 'b'
call fn 'abc', '@copy T 0 2', 'ab'
call fn 'abc', '@addf T def', 'abcdef'
call fn 'abc', '@addb T def', 'defabc'
call fn 'abc', '@length T hello world', '11'
call fn 'abc', '@scale T 5 2 1', '3'
call fn 'abc', '@scale T -5 2 1', '-3'
call fn 'abc', '@scale T 7 0 2', '14'
call fn '1234567', '@numformat T', '1,234,567'
call fn '1234567', '@convsize T 8', '1,205K'
call fn '1023', '@convsize T 5', '0K'
e = macCreateEngine()
call macAddMacro e, 'T', 'abc'
call check macProcess(e, '@destroy T'), ''
call check macProcess(e, '@pad T 5'), ''        /* no target: nothing happens */
call check macProcess(e, 'T'), 'T'
call check macProcess(e, '@destroy @pad'), ''
call check macProcess(e, '@pad Q 5'), '@pad Q 5'
call check macEmptyLine(e), 2

/* Inputs that must neither hang nor crash. */
call macAddMacro e, 'SELF', 'SELF'
call check macProcess(e, 'self'), 'SELF'
call macAddMacro e, 'GROW', 'GROWgrow'
call check length(macProcess(e, 'grow')), 255
call macAddMacro e, 'R', '@leftpad R 3'
call check macProcess(e, '@leftpad R 3'), ''
call check macProcess(e, 'R'), '   '
call check length(macProcess(e, copies('x', 300))), 255
call check macFreeEngine(e), ''
call finish

fn: procedure expose snt.
  parse arg value, line, want
  e = macCreateEngine()
  call macAddMacro e, 'T', value
  call check macProcess(e, line) || macEmptyLine(e), 1
  call check macProcess(e, 'T'), want
  call macFreeEngine e
  return

/* Lets the clock move on by at least a second. */
SysSleepish: procedure
  start = time('S')
  do forever  /* the clock is read once per clause: test it in a clause of its own */
    if time('S') \= start then leave
  end
  return

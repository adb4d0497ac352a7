/* Creating and freeing 100,000 objects of each kind keeps memory flat. */
snt.checks = 0; snt.failed = 0
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
call writeFile 'm.mp3', 'FFFB9064'x || copies('00'x, 300)
call writeFile 'm.ctl', 'key value' || '0d0a'x || '#define A b' || '0d0a'x || 'k2 A' || '0d0a'x
call cycle 10000                                /* warm up: allocator pools, handle table */
base = rss()
call cycle 100000
grown = rss() - base
say 'resident memory: base' base 'kB, grew by' grown 'kB over 300,000 objects'
call check grown < 1024, 1                      /* kB */
call finish

cycle: procedure
  parse arg n
  do i = 1 to n
    t = mpgCreateTag('m.mp3', 1)
    call mpgReadTag t
    call mpgFreeTag t
    e = macCreateEngine()
    call macAddMacro e, 'X', i
    call macFreeEngine e
    c = ctlCreate('m.ctl')
    call ctlFree c
  end
  return

rss: procedure
  file = '/proc/self/status'
  kb = 0
  do 100 until key = 'VmRSS'          /* /proc files report no size: read line by line */
    parse value translate(linein(file), ' ', '09'x) with key ':' kb .
  end
  call stream file, 'c', 'close'
  return kb

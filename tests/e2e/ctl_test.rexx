/* Control files through the ctl functions. */
snt.checks = 0; snt.failed = 0
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
nl = '0d0a'x

call writeFile 'inc.ctl', '#define SITE example.org' || nl || 'included SITE' || nl || '[Other]' || nl
call writeFile 'main.ctl',,
     '; settings' || nl,
  || '  PORT 80 ignored  ' || nl,
  || 'url http://HOST/' || nl,
  || '#define HOST local.lan' || nl,
  || 'url http://HOST:PORT/' || nl,
  || 'empty ""' || nl,
  || 'spaced "two words"' || nl,
  || 'semi ;kept' || nl,
  || 'call "@assign ZZZ 1"' || nl,
  || 'key first' || nl,
  || '#include inc.ctl' || nl,
  || 'hidden in-other' || nl,
  || '[DEFAULT]' || nl,
  || 'key second' || '0d'x,
  || 'lfonly a' || '0a'x || 'b' || nl,
  || 'long' copies('x', 300) || nl,
  || 'date @curyear' || nl,
  || 'last value' || '1a'x || 'after eof' || nl
h = ctlCreate('main.ctl')
call check datatype(h, 'W'), 1
call check ctlWasExist(h), 1
call check ctlGetValue(h, 'port'), 80
call check ctlGetValue(h, 'PORT'), 80
call check ctlGetValue(h, 'url'), 'http://HOST/'
call check ctlGetMValue(h, 'url', 2), 'http://local.lan:PORT/'
call check ctlGetValue(h, 'empty') || ctlExistKey(h, 'empty'), 1
call check ctlGetValue(h, 'spaced'), 'two words'
call check ctlGetValue(h, 'semi'), ';kept'
call check ctlGetValue(h, 'call') || ctlExistKey(h, 'call'), 1
call check ctlGetValue(h, 'included'), 'example.org'
call check ctlGetValue(h, 'hidden') || ctlExistKey(h, 'hidden'), 2   /* filed under "other" */
call check ctlGetValue(h, 'key'), 'first'
call check ctlGetMValue(h, 'key', 2), 'second'
call check ctlGetMValue(h, 'key', 3), ''
call check ctlGetMValue(h, 'key', 257), 'first'
occurrences = '0|abc|256|'
do while occurrences <> ''
  parse var occurrences o '|' occurrences
  call check ctlGetMValue(h, 'key', o), ''
end
call check ctlGetValue(h, 'lfonly'), 'a' || '0a'x || 'b'
call check length(ctlGetValue(h, 'long')), 250   /* the line keeps 255 bytes */
call check ctlGetValue(h, 'date'), left(date('S'), 4)
call check ctlGetValue(h, 'last'), 'value'
call check ctlExistKey(h, 'after'), 2
call check ctlExistKey(h, 'nosuch') ctlGetValue(h, 'nosuch'), '2 '
call check try('ctlGetValue(h, "key", "default")'), 'ERROR 40'
call check ctlFree(h), ''
call check try('ctlWasExist(h)'), 'ERROR 40'

/* Missing files, directories and include cycles. */
h = ctlCreate('no-such.ctl')
call check ctlWasExist(h) ctlExistKey(h, 'x') ctlGetValue(h, 'x'), '2 2 '
call check ctlFree(h), ''
h = ctlCreate('.')
call check ctlWasExist(h), 2
call ctlFree h
call writeFile 'loop.ctl', 'a 1' || nl || '#include loop.ctl' || nl || 'b 2' || nl
h = ctlCreate('loop.ctl')
call check ctlGetValue(h, 'a') ctlGetValue(h, 'b') ctlGetMValue(h, 'a', 2), '1 2 '
call ctlFree h

/* Each load starts in section "default", whatever the last file ended in. */
call writeFile 'ends.ctl', '[elsewhere]' || nl || 'k 1' || nl
call writeFile 'plain.ctl', 'k 2' || nl
call ctlFree ctlCreate('ends.ctl')
h = ctlCreate('plain.ctl')
call check ctlGetValue(h, 'k'), 2
call ctlFree h

/* Files written on Linux: no CR at all, so each LF ends a line. */
lf = '0a'x
call writeFile 'linux.ctl', 'port 8080' || lf || 'name test' || lf || '[other]' || lf || 'port 1' || lf
h = ctlCreate('linux.ctl')
call check ctlGetValue(h, 'port') '|' ctlGetValue(h, 'name'), '8080 | test'
call ctlFree h
call writeFile 'mixed.ctl', 'port 8080' || lf || 'name test' || nl
h = ctlCreate('mixed.ctl')
call check ctlGetValue(h, 'port') ctlExistKey(h, 'name'), '8080' || lf || 'name 2'
call ctlFree h

/* A relative #include not found from here is read beside the including file. */
address system 'mkdir -p conf'
call writeFile 'conf/main.ctl', '#include part.ctl' || lf || 'own 1' || lf
call writeFile 'conf/part.ctl', 'part beside' || lf
h = ctlCreate('conf/main.ctl')
call check ctlGetValue(h, 'part') ctlGetValue(h, 'own'), 'beside 1'
call ctlFree h
call writeFile 'part.ctl', 'part here' || lf
h = ctlCreate('conf/main.ctl')
call check ctlGetValue(h, 'part'), 'here'         /* the current directory first */
call ctlFree h
/* An include the system cannot read (a read of /proc/self/mem at offset 0
   fails with EIO): nothing of the load is kept, and the file reads as not
   loaded, rather than the lines before the error passing for all of them. */
call writeFile 'failing.ctl', 'before 1' || nl || '#include /proc/self/mem' || nl || 'after 2' || nl
h = ctlCreate('failing.ctl')
call check ctlWasExist(h) ctlExistKey(h, 'before') ctlExistKey(h, 'after'), '2 2 2'
call ctlFree h
/* A missing include is still skipped, the rest kept. */
call writeFile 'missing.ctl', 'before 1' || nl || '#include no-such.ctl' || nl || 'after 2' || nl
h = ctlCreate('missing.ctl')
call check ctlWasExist(h) ctlGetValue(h, 'before') ctlGetValue(h, 'after'), '1 1 2'
call ctlFree h
call finish

/* Loading, registration and the call frame, through the interpreter. */
snt.checks = 0; snt.failed = 0
call check RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs'), 0
/* Only sntLoadFuncs registers the others, under every interpreter: the
   library loaded for it is no package whose routines ooRexx would know
   at once (that is a library of its own, which sonotag.cls names). */
call check RxFuncQuery('cpX2Y'), 1
if pos('OOREXX', translate(value('SNT_REXX', , 'ENVIRONMENT'))) > 0 then
  call check try('mpgGenreToString(17)'), 'ERROR 43'  /* Regina runs an unknown function as a command */
call check try('sntLoadFuncs(1)'), 'ERROR 40'
call check RxFuncQuery('cpX2Y'), 1              /* nothing registered by the refused call */
call check sntLoadFuncs(), ''
call check sntLoadFuncs(), ''                   /* again: already registered is fine */

names = 'cpDetermineCodepage cpX2Y mpgCreateTag mpgFreeTag mpgReadTag mpgGetArtist',
  'mpgGetTitle mpgGetAlbum mpgGetComment mpgGetYear mpgGetGenre mpgGetHeader mpgSetArtist',
  'mpgSetTitle mpgSetAlbum mpgSetComment mpgSetYear mpgSetGenre mpgWriteTag mpgGenreToString',
  'mpgStringToGenre mpgIsThereATag macCreateEngine macFreeEngine macAddAdditionalMacros',
  'macAddMacro macProcess macEmptyLine ctlCreate ctlGetValue ctlGetMValue ctlWasExist',
  'ctlExistKey ctlFree'
call check words(names), 34
names = names 'cpConvert mpgReadInfo mpgWriteInfo mpgGetTrack mpgSetTrack cpDetect mpgReadPicture'   /* the extensions */
do i = 1 to words(names)
  call check word(names, i) RxFuncQuery(word(names, i)), word(names, i) 0
end

/* A copy of the library under another file name registers its functions
   under that name: ooRexx loads lib<module>.so exactly as registered. */
libdir = value('LD_LIBRARY_PATH', , 'ENVIRONMENT')
parse var libdir libdir ':' .
address system 'mkdir -p copy && cp "'libdir'/libsonotag.so" copy/libsnt2.so'
call writeFile 'child.rexx', "call RxFuncAdd 'sntLoadFuncs', 'snt2', 'sntLoadFuncs';",
  "call sntLoadFuncs; say (cpX2Y('8F'x, 2, 1) == 'CF'x) mpgGenreToString(17)"
rexx = value('SNT_REXX', , 'ENVIRONMENT')
address system 'LD_LIBRARY_PATH=copy' rexx './child.rexx > child.out 2>&1'
call check rc, 0
call check readFile('child.out'), '1 Rock' || '0a'x

/* Every function with a wrong argument count: 40 and nothing else. */
wrong = 'cpDetermineCodepage() cpX2Y(1,1) cpX2Y(1,1,1,1) mpgCreateTag(1) mpgFreeTag()',
  'mpgReadTag(1,2) mpgGetTitle(1,2) mpgGetHeader(1) mpgSetTitle(1) mpgSetGenre(1,2,3)',
  'mpgWriteTag() mpgGenreToString() mpgStringToGenre(1,2) mpgIsThereATag()',
  'macCreateEngine(1) macFreeEngine() macAddAdditionalMacros(1,2) macAddMacro(1,2)',
  'macProcess(1) macEmptyLine() ctlCreate() ctlGetValue(1) ctlGetValue(1,2,3)',
  'ctlGetMValue(1,2) ctlWasExist() ctlExistKey(1) ctlFree(1,2)'
do i = 1 to words(wrong)
  call check word(wrong, i) try(word(wrong, i)), word(wrong, i) 'ERROR 40'
end

/* Arguments are bounded text: 255 bytes at most, cut at a zero byte. */
call check length(cpX2Y(copies('a', 300), 1, 1)), 255
call check cpX2Y(copies('b', 255), 2, 2), copies('b', 255)   /* a 255-byte result comes back whole */
call check cpX2Y('ab' || '00'x || 'cd', 1, 1), 'ab'
call check cpDetermineCodepage(, 'x'), 2         /* an omitted argument reads as empty text */
call check cpX2Y(, 1, 3), ''

/* Handles that name no live object of the function's own kind. */
engine = macCreateEngine()
control = ctlCreate('no-such-file.ctl')
call check datatype(engine, 'W') & engine > 0, 1
call check control > engine, 1
bad = '0 -1 abc 999999999' control
do i = 1 to words(bad)
  h = word(bad, i)
  call check h try('macProcess(h, "x")'), h 'ERROR 40'
  call check h try('mpgGetTitle(h)'), h 'ERROR 40'
end
call check try('mpgReadTag("")'), 'ERROR 40'
call check try('ctlGetValue(engine, "k")'), 'ERROR 40'
call check macFreeEngine(engine), ''
call check try('macFreeEngine(engine)'), 'ERROR 40'
call check try('macProcess(engine, "x")'), 'ERROR 40'
again = macCreateEngine()
call check again > control, 1                   /* numbers are never reused */
call macFreeEngine again
call ctlFree control
call finish

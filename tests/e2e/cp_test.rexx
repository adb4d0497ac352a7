/* Codepage conversion and detection. */
snt.checks = 0; snt.failed = 0
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs

/* "Привет, мир" in each codepage. */
win = 'CFF0E8E2E5F22C20ECE8F0'x
dos = '8FE0A8A2A5E22C20ACA8E0'x
koi = 'F0D2C9D7C5D42C20CDC9D2'x
call check cpX2Y(win, 1, 2), dos
call check cpX2Y(dos, 2, 1), win
call check cpX2Y(dos, 2, 3), koi
call check cpX2Y(koi, 3, 2), dos
call check cpX2Y(win, 1, 3), koi
call check cpX2Y(koi, 3, 1), win
call check cpDetermineCodepage(win), 1
call check cpDetermineCodepage(dos), 2
call check cpDetermineCodepage(koi), 3
call check cpDetermineCodepage(koi, 'ignored', 'too'), 3
call check cpDetermineCodepage(''), 2
call check try('cpDetermineCodepage()'), 'ERROR 40'

/* The exceptions a user meets. */
call check cpX2Y('a' || '09'x || 'b', 1, 2), 'a b'
call check cpX2Y('a' || '09'x || 'b', 2, 1), 'a' || '09'x || 'b'
call check cpX2Y('AB'x || 'x' || 'BB'x, 1, 2), '"x"'
call check cpX2Y('A8B8'x, 1, 2), 'A8B8'x
call check cpX2Y('F0F1'x, 2, 3), 'B3A3'x
call check cpX2Y('A3'x, 3, 2), 'A5'x
call check cpX2Y('C4B3'x, 2, 1), '-' || 'A6'x
call check cpX2Y('', 1, 3), ''
all = xrange('01'x, 'FF'x)          /* 255 bytes: a zero byte would end the argument */
do from = 1 to 3
  call check cpX2Y(all, from, from), all
end

/* Codepage numbers are read as bytes; anything but 1 to 3 is refused. */
call check cpX2Y(win, 257, 2), dos
bad = '0 4 x'
do i = 1 to words(bad)
  call check try('cpX2Y(win, word(bad, i), 2)'), 'ERROR 40'
  call check try('cpX2Y(win, 1, word(bad, i))'), 'ERROR 40'
end
call check try('cpX2Y(win, "", 2)'), 'ERROR 40'

/* ---- cpConvert: exact conversions, UTF-8 included, texts of any length ---- */
utf = 'D09BD183D187D188D0B8D0B520D0BFD0B5D181D0BDD0B8'x  /* "Лучшие песни" */
w = 'CBF3F7F8E8E520EFE5F1EDE8'x
call check cpConvert(utf, 'utf8', 'win1251'), w
call check cpConvert(w, 1, 4), utf
call check cpConvert(cpConvert(w, 'WIN1251', 'koi8r'), 'KOI8R', 'UTF-8'), utf
call check cpConvert(cpConvert(w, 1251, 866), 'cp866', 'utf8'), utf
yo = 'D081D09BD09AD09020D0AA'x                          /* "ЁЛКА Ъ" */
call check cpConvert(cpConvert(yo, 4, 1), 1, 3), cpConvert(yo, 4, 3)   /* Ё and Ъ survive */
call check cpConvert(cpConvert(yo, 4, 3), 3, 4), yo
call check cpConvert('E282AC'x, 4, 2), '?'             /* the euro sign is not in CP866 */
call check cpConvert('C0AF'x || 'ok', 4, 4), '??ok'     /* ill-formed UTF-8 */
call check cpConvert('', 1, 4), ''
/* Whole arguments: a zero byte is text, and 64 KiB come back whole. */
call check cpConvert('41004D'x, 1, 4), '41004D'x
big = copies(w, 5462)                                  /* 65,544 bytes */
long = cpConvert(big, 1, 'utf8')
call check length(long), 2 * length(big) - 5462    /* two bytes a letter, one a space */
call check cpConvert(long, 'utf8', 1) == big, 1
mb = copies(w' ', 80660)                               /* about 1 MB in one call */
call check length(cpConvert(mb, 1, 2)), length(mb)
bad = '0 6 latin 257 x'
do i = 1 to words(bad)
  call check try('cpConvert(w, word(bad, i), 4)'), 'ERROR 40'
  call check try('cpConvert(w, 1, word(bad, i))'), 'ERROR 40'
end
call check try('cpConvert(w, 1)'), 'ERROR 40'
/* Latin-1, what cpDetect's 5 names: the bytes as the first 256 characters. */
call check cpConvert('E9'x, 'latin1', 'utf8'), 'C3A9'x
call check cpConvert('C3A9D096'x, 'utf-8', 5), 'E93F'x

/* ---- cpDetect ---- */
call check cpDetect('plain text'), 0
call check cpDetect(utf), 4
call check cpDetect(w), 1
kino = 'CAC8CDCE202D20C3D0D3CFCFC020CAD0CEC2C8'x         /* "КИНО - ГРУППА КРОВИ", Windows-1251 */
call check cpDetect(kino), 1
call check cpDetermineCodepage(kino), 3               /* the classic count gets capitals wrong */
call check cpDetect(cpConvert(kino, 1, 3)), 3
call check cpDetect(cpConvert(kino, 1, 2)), 2
call check cpDetect('Caf' || 'E9'x || ' del Mar - Se' || 'F1'x || 'or Garc' || 'ED'x || 'a'), 5
call check cpDetect(copies(w' ', 100)), 1              /* longer than 255 bytes */
call check try('cpDetect()'), 'ERROR 40'
/* Several texts decided as one: a band name of three capitals follows the
   titles stored beside it, whichever codepage they are in. */
ddt = 'C4C4D2'x                                         /* "ДДТ", Windows-1251 */
autumn = 'D7F2EE20F2E0EAEEE520EEF1E5EDFC'x              /* "Что такое осень" */
do cp = 1 to 3
  call check cpDetect(cpConvert(ddt, 1, cp), cpConvert(autumn, 1, cp)), cp
  call check cpDetect(cpConvert(ddt, 1, cp), , 'ASCII', cpConvert(autumn, 1, cp)), cp
end
call check cpDetect(utf, 'ASCII'), 4
call check cpDetect('', ''), 0
/* cpDetectAll: a stem of texts, gathered in a loop; the answer and how sure. */
album.0 = 3; album.1 = ddt; album.2 = autumn; album.3 = 'Live'
parse value cpDetectAll('album') with cp sure
call check cp, 1
call check sure >= 99 & sure <= 100, 1
album.0 = 1
parse value cpDetectAll('album.') with cp sure1
call check sure1 < sure, 1                              /* the name alone: less sure */
plain.0 = 0
call check cpDetectAll('plain'), '0 100'
west.0 = 2; west.1 = 'Sigur R' || 'F3'x || 's'; west.2 = 'A' || 'E9'x || 'roport'
call check word(cpDetectAll('west'), 1), 5
drop nothing.
call check try('cpDetectAll("nothing")'), 'ERROR 40'  /* no count in nothing.0 */
bad.0 = 'x'
call check try('cpDetectAll("bad")'), 'ERROR 40'
call check try('cpDetectAll("")'), 'ERROR 40'
call check try('cpDetectAll("album", 1)'), 'ERROR 40'
call finish

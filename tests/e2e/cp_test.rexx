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
call finish

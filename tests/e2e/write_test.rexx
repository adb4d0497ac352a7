/* mpgWriteInfo through the interpreter: which variables count, results,
   options, and incorrect calls. */
call RxFuncAdd "sntLoadFuncs", "sonotag", "sntLoadFuncs"; call sntLoadFuncs
snt.checks = 0; snt.failed = 0
frame = 'FFFB9064'x || copies('55'x, 413)
call writeFile 'song.mp3', copies(frame, 20)
w.title = 'Лучшие песни'                              /* UTF-8 in this source */
w.artist = 'Кино'
w.track = 5
call check mpgWriteInfo('song.mp3', 'w'), 0
call check mpgReadInfo('song.mp3', 'r'), 0
call check r.title '|' r.artist '|' r.track '|' r.tags, 'Лучшие песни | Кино | 5 | ID3v2.4'
call check r.audiostart > 2048, 1                     /* the new tag has room to grow */

/* A variable not set, or empty, leaves its field: a stem set to '' first
   loses nothing. Removing is asked for by name. */
drop w.
w. = ''
w.album = 'Группа крови'
call check mpgWriteInfo('song.mp3', 'w.'), 0
call mpgReadInfo 'song.mp3', 'r'
call check r.title '|' r.artist '|' r.album '|' r.track, 'Лучшие песни | Кино | Группа крови | 5'
call check mpgWriteInfo('song.mp3', 'w.', 'remove=artist,Track'), 0
call mpgReadInfo 'song.mp3', 'r'
call check r.title '|' r.artist '|' r.album '|' r.track, 'Лучшие песни |  | Группа крови | '

/* A batch's writes: the edit is made as by default. */
drop b.; b.comment = copies('a comment that makes the tag grow ', 40)
call check mpgWriteInfo('song.mp3', 'b.', 'sync=0'), 0
call mpgReadInfo 'song.mp3', 'r'
call check r.comment == b.comment, 1

/* Read into a stem and written back: nothing to change, nothing written. */
before = readFile('song.mp3')
call check mpgWriteInfo('song.mp3', 'r.'), '0 unchanged'
call check readFile('song.mp3') == before, 1

/* Options: an ID3v1 tag in Windows-1251, then none. */
call check mpgWriteInfo('song.mp3', 'w', 'V1=1251'), 0
bytes = readFile('song.mp3')
call check substr(bytes, length(bytes) - 127, 3), 'TAG'
call check substr(bytes, length(bytes) - 124, 12), 'CBF3F7F8E8E520EFE5F1EDE8'x
call check mpgWriteInfo('song.mp3', 'w', 'nov1'), 0
call mpgReadInfo 'song.mp3', 'r'
call check r.tags, 'ID3v2.4'

/* Refusals: a code, a reason, and the file as it was. */
before = readFile('song.mp3')
drop w.
w.title = 'bad' || 'C0AF'x
call check mpgWriteInfo('song.mp3', 'w'), '6 not valid UTF-8'
call check readFile('song.mp3') == before, 1
w.title = copies('x', 5000)
call check mpgWriteInfo('song.mp3', 'w'), '6 TITLE longer than 4096 bytes'
drop w.
w.title = 'x'
call check mpgWriteInfo('none.mp3', 'w'), '2 not found'
call writeFile 'text.txt', copies('plain text ', 100)
call check mpgWriteInfo('text.txt', 'w'), '10 not an MPEG audio file'
call check readFile('text.txt'), copies('plain text ', 100)

call check try('mpgWriteInfo("song.mp3")'), 'ERROR 40'
call check try('mpgWriteInfo("song.mp3", "w", "v23")'), 'ERROR 40'
call check try('mpgWriteInfo("song.mp3", "a b")'), 'ERROR 40'
call check try('mpgWriteInfo("song.mp3", "w", "remove=titel")'), 'ERROR 40'
call check try('mpgWriteInfo("song.mp3", "w", "sync=2")'), 'ERROR 40'
call check try('mpgWriteInfo("song.mp3", "w", "how=utf16")'), 'ERROR 40'
call finish

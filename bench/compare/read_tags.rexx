/* Reads the tag and the header of DIR/t00000.mp3 ... through the library. */
parse arg dir count
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
sum = 0
do i = 0 to count - 1
  t = mpgCreateTag(dir'/t'right(i, 5, 0)'.mp3', 1)
  call mpgReadTag t
  call mpgGetHeader t, 'h.'
  sum = sum + length(mpgGetTitle(t) || mpgGetArtist(t) || mpgGetAlbum(t) || mpgGetYear(t)) + h.bitrate
  call mpgFreeTag t
end
say sum

/* Writes an ID3v1 tag to DIR/t00000.mp3 ... through the library. */
parse arg dir count
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
do i = 0 to count - 1
  t = mpgCreateTag(dir'/t'right(i, 5, 0)'.mp3', 2)
  call mpgSetTitle t, 'Library title'
  call mpgSetArtist t, 'Someone'
  call mpgWriteTag t
  call mpgFreeTag t
end

/* read_format.rexx DIR FIRST COUNT EXT: mpgReadInfo on DIR/tNNNNN.EXT. */
parse arg dir first count ext .
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
sum = 0
do i = first to first + count - 1
  if mpgReadInfo(dir'/t'right(i, 5, 0)'.'ext, 'i.') = 0 then sum = sum + length(i.title) + i.duration
end
say sum

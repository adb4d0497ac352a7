/* read_info.rexx DIR FIRST COUNT [none]: mpgReadInfo on DIR/tNNNNN.mp3;
   with "none" the same loop without the library call. */
parse arg dir first count mode .
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
sum = 0
if mode = 'none' then
  do i = first to first + count - 1
    name = dir'/t'right(i, 5, 0)'.mp3'
    sum = sum + length(name)
  end
else
  do i = first to first + count - 1
    name = dir'/t'right(i, 5, 0)'.mp3'
    if mpgReadInfo(name, 'i.') = 0 then sum = sum + length(i.title) + i.duration
  end
say sum

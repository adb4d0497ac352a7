/* read_info.rexx DIR FIRST COUNT [none|bound]: mpgReadInfo on DIR/tNNNNN.mp3;
   with "none" the same loop without the library call; with "bound" the
   least any reader of the interface can cost (bnchInfoBound: the floor's
   system calls and the same variables set, nothing parsed; VARS of them
   when given). */
parse arg dir first count mode vars .
if vars = '' then vars = 32
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
call RxFuncAdd 'bnchInfoBound', 'bnch_trivial', 'bnchInfoBound'
sum = 0
if mode = 'none' then
  do i = first to first + count - 1
    name = dir'/t'right(i, 5, 0)'.mp3'
    sum = sum + length(name)
  end
else if mode = 'bound' then
  do i = first to first + count - 1
    name = dir'/t'right(i, 5, 0)'.mp3'
    if bnchInfoBound(name, 'i.', vars) = 0 then sum = sum + 1
  end
else
  do i = first to first + count - 1
    name = dir'/t'right(i, 5, 0)'.mp3'
    if mpgReadInfo(name, 'i.') = 0 then sum = sum + length(i.title) + i.duration
  end
say sum

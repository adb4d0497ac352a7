/* read_full.rexx DIR FIRST COUNT: mpgReadInfo on DIR/tNNNNN.mp3 with every
   field, frame and picture listed, each frame's text and each picture's
   size looked at, as a full listing would. */
parse arg dir first count .
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
sum = 0
do i = first to first + count - 1
  name = dir'/t'right(i, 5, 0)'.mp3'
  drop s.
  if mpgReadInfo(name, 's.', 'full') <> 0 then iterate
  sum = sum + length(s.title) + s.duration
  do k = 1 to s.frame.0
    sum = sum + length(s.frame.k.text)
  end
  do k = 1 to s.picture.0
    sum = sum + s.picture.k.size
  end
end
say sum

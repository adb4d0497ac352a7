/* write_format.rexx DIR COUNT EXT TITLE-LENGTH [OPTIONS]: mpgWriteInfo
   sets the title (of that many letters) and the artist of DIR/t00000.EXT
   ..., with mpgWriteInfo's OPTIONS (sync=0, say) */
parse arg dir count ext length options
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
w.title = left('New title', length, '.')
w.artist = 'Someone'
failed = 0
do i = 0 to count - 1
  if mpgWriteInfo(dir'/t'right(i, 5, 0)'.'ext, 'w', strip(options)) <> 0 then failed = failed + 1
end
say failed

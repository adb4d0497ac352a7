/* convert_large.rexx MB: one cpConvert call on MB megabytes of Windows-1251
   text to UTF-8 and one back; 0 builds the text and converts nothing. */
parse arg mb .
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
line = 'CBF3F7F8E8E520EFE5F1EDE820EE20EBFEE1E2E820E820F0E0E7EBF3EAE5'x || '0d0a'x
text = copies(line, mb * 1048576 % length(line))
if mb > 0 then do
  utf = cpConvert(text, 1, 'utf8')
  back = cpConvert(utf, 'utf8', 1)
  if back \== text then exit 1
end
exit 0

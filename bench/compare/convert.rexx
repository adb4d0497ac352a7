/* Converts COUNT chunks of 255 bytes, with cpX2Y or with TRANSLATE and the
   same table. */
parse arg how count
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
chunk = ''
do i = 0 while length(chunk) < 255
  chunk = chunk || d2c(192 + (i * 7) // 64)
end
input = xrange('01'x, 'FF'x)
output = cpX2Y(input, 1, 2)                     /* the library's own table */
sum = 0
if how = 'translate' then
  do i = 1 to count
    x = translate(chunk, output, input)
  end
else
  do i = 1 to count
    x = cpX2Y(chunk, 1, 2)
  end
say length(x)

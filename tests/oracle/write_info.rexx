/* write_info.rexx LIST: for each line "file<TAB>options<TAB>NAME=hex<TAB>...",
   mpgWriteInfo with those variables set (the others not set); prints the
   file and the result (the file in AUDIO: a variable FILE would stand for
   the tail of PICTURE.i.FILE). Options "=roundtrip": the file is read into a stem
   with mpgReadInfo and that stem written back. */
parse arg list
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
do while lines(list) > 0
  line = linein(list)
  parse var line audio '09'x options '09'x rest
  drop w.
  if options = '=roundtrip' then do
    call mpgReadInfo audio, 'w'
    say audio || '09'x || mpgWriteInfo(audio, 'w')
    iterate
  end
  do while rest <> ''
    parse var rest pair '09'x rest
    parse var pair name '=' hexed
    call value 'W.'name, x2c(hexed)
  end
  say audio || '09'x || mpgWriteInfo(audio, 'w', options)
end
exit 0

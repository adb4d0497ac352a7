/* dump_info.rexx LIST: mpgReadInfo of every file named in LIST (one a line),
   one output line a file: the name, the result, then NAME=hex(value). */
parse arg list
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
names = 'TITLE ARTIST ALBUM YEAR TRACK TRACKS GENRE COMMENT TAGS VALID MPEGVERSION LAYER',
        'SAMPLERATE CHANNELS CHANNELMODE VBR BITRATE FRAMES DURATION AUDIOSTART SIZE'
do while lines(list) > 0
  file = linein(list)
  drop i.
  r = mpgReadInfo(file, 'i')
  line = file || '09'x || r
  do n = 1 to words(names)
    name = word(names, n)
    line = line || '09'x || name'='c2x(value('I.'name))
  end
  say line
end
exit 0

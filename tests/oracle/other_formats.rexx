/* other_formats.rexx LIST: mpgReadInfo(file, stem, 'full') of every file
   named in LIST (one a line), one output line a file: the name, the
   result, then NAME=hex(value) for the fields, properties and lists. */
parse arg list
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
names = 'TITLE ARTIST ALBUM YEAR TRACK TRACKS GENRE COMMENT ALBUMARTIST DISC DISCS COMPOSER DATE BPM LYRICS',
        'COMPILATION TAGS VALID SAMPLERATE CHANNELS BITRATE DURATION SIZE FORMAT CODEC BITSPERSAMPLE',
        'MPEGVERSION LAYER CHANNELMODE VBR FRAMES AUDIOSTART ARTIST.0 FRAME.0 PICTURE.0'
do while lines(list) > 0
  file = linein(list)
  drop i.
  r = mpgReadInfo(file, 'i', 'full')
  line = file || '09'x || r
  do n = 1 to words(names)
    name = word(names, n)
    line = line || '09'x || name'='c2x(value('I.'name))
  end
  do p = 1 to i.picture.0
    line = line || '09'x || 'PICTURE.'p'='c2x(i.picture.p.type i.picture.p.mime i.picture.p.size)
  end
  do k = 1 to i.artist.0
    line = line || '09'x || 'ARTIST.'k'='c2x(i.artist.k)
  end
  say line
end
exit 0

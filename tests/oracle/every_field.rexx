/* every_field.rexx JOBS: one job a line, fields separated by tabs.
     read FILE                 mpgReadInfo(FILE, 'i', 'full'): prints the file,
                               the result and NAME=hex(value) of every variable
                               set (named fields, lists, frames, pictures)
     picture FILE N OUT        mpgReadPicture(FILE, N, OUT)
     write FILE OPTIONS N=hex  mpgWriteInfo with those variables alone set
     roundtrip FILE            read with 'full' and that stem written back
   Every job prints the file and the result first. */
parse arg jobs
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
call sntLoadFuncs
tab = '09'x
named = 'TITLE ARTIST ALBUM YEAR TRACK TRACKS GENRE COMMENT ALBUMARTIST DISC DISCS',
        'COMPOSER DATE BPM LYRICS COMPILATION'
listed = 'TITLE ARTIST ALBUM GENRE ALBUMARTIST COMPOSER'
do while lines(jobs) > 0
  parse value linein(jobs) with op (tab) file (tab) rest
  drop i. w.
  select
    when op = 'read' then do
      r = mpgReadInfo(file, 'i', 'full')
      line = file || tab || r
      do n = 1 to words(named)
        line = line || show(word(named, n))
      end
      do n = 1 to words(listed)
        stem = word(listed, n)
        line = line || show(stem'.0')
        if symbol('I.'stem'.0') == 'VAR' then do k = 1 to value('I.'stem'.0')
          line = line || show(stem'.'k)
        end
      end
      line = line || show('FRAME.0')
      if symbol('I.FRAME.0') == 'VAR' then do k = 1 to i.frame.0
        line = line || show('FRAME.'k'.ID') || show('FRAME.'k'.DESC') || show('FRAME.'k'.LANG'),
                    || show('FRAME.'k'.TEXT') || show('FRAME.'k'.SIZE')
      end
      line = line || show('PICTURE.0')
      if symbol('I.PICTURE.0') == 'VAR' then do k = 1 to i.picture.0
        line = line || show('PICTURE.'k'.TYPE') || show('PICTURE.'k'.MIME'),
                    || show('PICTURE.'k'.DESC') || show('PICTURE.'k'.SIZE')
      end
      say line
    end
    when op = 'picture' then do
      parse var rest n (tab) out
      say file || tab || mpgReadPicture(file, n, out)
    end
    when op = 'write' then do
      parse var rest options (tab) rest
      do while rest <> ''
        parse var rest pair (tab) rest
        parse var pair name '=' hexed
        call set name, x2c(hexed)
      end
      say file || tab || mpgWriteInfo(file, 'w', options)
    end
    when op = 'roundtrip' then do
      call mpgReadInfo file, 'w', 'full'
      say file || tab || mpgWriteInfo(file, 'w')
    end
    otherwise say file || tab || 'unknown job' op
  end
end
exit 0

/* W.NAME = VALUE, where no variable of the caller (FILE, N) stands in for a
   tail such as PICTURE.1.FILE. */
set: procedure expose w.
  call value 'W.'arg(1), arg(2)
  return

/* "<tab>NAME=hex" of a variable of I. that is set, else nothing. */
show: procedure expose i. tab
  parse arg name
  if symbol('I.'name) \== 'VAR' then return ''
  return tab || name'='c2x(value('I.'name))

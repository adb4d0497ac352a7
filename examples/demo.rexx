/* demo.rexx: a tour of the sonotag library from REXX.
   Run it from this folder: regina ./demo.rexx                          */
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
call RxFuncAdd 'sntLoadFuncs', 'sonotag', 'sntLoadFuncs'
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('cpX2Y') <> 0 then signal noLibrary
nl = '0d0a'x

say '== MP3 files: frame header and ID3v1 tag'
/* A tiny "MP3": one MPEG 1 layer 3 frame header, 128 kbit/s, 44.1 kHz. */
file = 'demo.mp3'
call stream file, 'c', 'open write replace'
call charout file, 'FFFB9064'x || copies('00'x, 1020)
call stream file, 'c', 'close'
tag = mpgCreateTag(file, 2)                     /* 2: read and write */
call mpgReadTag tag
call mpgGetHeader tag, 'hdr.'
say '  MPEG version code' hdr.mpegversion', layer' hdr.layer',' hdr.bitrate 'kbit/s,',
    hdr.samplerate 'Hz,' hdr.channelmode',' hdr.size 'bytes'
say '  has a tag before writing?' word('yes no', mpgIsThereATag(tag))
call mpgSetTitle tag, 'Demo Song'
call mpgSetArtist tag, 'The Examples'
call mpgSetYear tag, '2026'
call mpgSetGenre tag, mpgStringToGenre('Synthpop') /* not a genre: 255 */
call mpgSetGenre tag, mpgStringToGenre('electronic')
call mpgWriteTag tag
call mpgFreeTag tag
tag = mpgCreateTag(file, 1)                     /* 1: read only */
call mpgReadTag tag
say '  read back:' mpgGetArtist(tag) '-' mpgGetTitle(tag) '('mpgGetYear(tag)',',
    mpgGenreToString(mpgGetGenre(tag))'), album' mpgGetAlbum(tag)
call mpgFreeTag tag
/* Extension: one call reads the tags (ID3v2 too, in UTF-8) and the real audio. */
call stream file, 'c', 'open write replace'   /* ten real frames this time */
call charout file, copies('FFFB9064'x || copies('00'x, 413), 10)
call stream file, 'c', 'close'
if mpgReadInfo(file, 'info.') = 0 then
  say '  mpgReadInfo:' info.frames 'frames,' info.duration 's, MPEG' info.mpegversion 'layer' info.layer',',
      info.bitrate 'kbit/s, tags: "'info.tags'"'
call SysFileDelete file

say '== Macro engine: a small template'
e = macCreateEngine()
call macAddMacro e, 'TITLE', 'Demo Song'
call macAddMacro e, 'BYTES', '5242880'
template = '@pad TITLE 12|@convsize BYTES 6|@assign PLAYS 1234567|@numformat PLAYS|',
  || '@assign HEAD Track list|@centerch HEAD 30 =|HEAD|',
  || '[TITLE] [BYTES] played PLAYS times|Made @curyear-@curmonth-@curday at @curhour:@curmin'
do while template <> ''
  parse var template line '|' template
  out = macProcess(e, line)
  if macEmptyLine(e) = 2 then say '  'out    /* "1": the line ran an @-function */
end
call macFreeEngine e

say '== Control files: sections, #define and #include'
call stream 'demo-common.ctl', 'c', 'open write replace'
call charout 'demo-common.ctl', '#define ROOT /srv/music' || nl || 'library ROOT/library' || nl
call stream 'demo-common.ctl', 'c', 'close'
call stream 'demo.ctl', 'c', 'open write replace'
call charout 'demo.ctl', '; demo settings' || nl || 'port 8080' || nl || '#include demo-common.ctl' || nl,
  || 'playlist "Morning mix"' || nl || 'playlist "Evening mix"' || nl || '[other]' || nl || 'port 9090' || nl
call stream 'demo.ctl', 'c', 'close'
ctl = ctlCreate('demo.ctl')
say '  file existed?' word('yes no', ctlWasExist(ctl))', port' ctlGetValue(ctl, 'PORT'),
    'library' ctlGetValue(ctl, 'library')
do i = 1 while ctlGetMValue(ctl, 'playlist', i) \== ''
  say '  playlist' i':' ctlGetMValue(ctl, 'playlist', i)
end
call ctlFree ctl
call SysFileDelete 'demo.ctl'
call SysFileDelete 'demo-common.ctl'

say '== Cyrillic codepages'
phrase = 'CFF0E8E2E5F22C20ECE8F0'x                  /* "Hello, world" in Russian, Windows-1251 */
names = 'Windows-1251 CP866 KOI8-R'
do cp = 1 to 3
  text = cpX2Y(phrase, 1, cp)
  say '  ' left(word(names, cp), 12) c2x(text) ' detected as' word(names, cpDetermineCodepage(text))
end
/* Extensions: exact conversion with UTF-8, and a detector for capitals too. */
caps = 'CAC8CDCE202D20C3D0D3CFCFC020CAD0CEC2C8'x    /* "KINO - GRUPPA KROVI" in Windows-1251 capitals */
say '  capitals detected as' word(names 'UTF-8', cpDetect(caps)),
    '(the classic count says' word(names, cpDetermineCodepage(caps))')'
say '  in UTF-8:' cpConvert(caps, cpDetect(caps), 'utf8')
exit 0

SysFileDelete: procedure
  address system 'rm -f "'arg(1)'"'
  return 0

noLibrary:
  say 'cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

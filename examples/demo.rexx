/* demo.rexx: a tour of the sonotag library from REXX. Its files go in a
   temporary folder, removed at the end; it runs from any folder:
   regina ./demo.rexx   (or: rexx demo.rexx)                            */
options noext_commands_as_funcs         /* Regina: an unknown function is an error, not a command */
loadRc = RxFuncAdd('sntLoadFuncs', 'sonotag', 'sntLoadFuncs')
parse version interpreter
if pos('ooRexx', interpreter) > 0 then call usePackage
signal on syntax name noLibrary
loaded = sntLoadFuncs()
signal off syntax
if RxFuncQuery('cpX2Y') <> 0 then signal noLibrary
nl = '0d0a'x
address system 'mktemp -d' with output stem tmp.
if rc <> 0 | tmp.0 <> 1 then do
  say 'demo: cannot make a temporary folder'
  exit 1
end
dir = tmp.1

say '== MP3 files: frame header and ID3v1 tag'
/* A tiny "MP3": one MPEG 1 layer 3 frame header, 128 kbit/s, 44.1 kHz. */
file = dir'/demo.mp3'
call writeFile file, 'FFFB9064'x || copies('00'x, 1020)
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
call writeFile file, copies('FFFB9064'x || copies('00'x, 413), 10)   /* ten real frames this time */
answer = mpgReadInfo(file, 'info.')
if answer = 0 then
  say '  mpgReadInfo:' info.frames 'frames,' info.duration 's, MPEG' info.mpegversion 'layer' info.layer',',
      info.bitrate 'kbit/s, tags: "'info.tags'"'
else say '  mpgReadInfo:' answer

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
call writeFile dir'/demo-common.ctl', '#define ROOT /srv/music' || nl || 'library ROOT/library' || nl
call writeFile dir'/demo.ctl', '; demo settings' || nl || 'port 8080' || nl || '#include' dir'/demo-common.ctl' || nl,
  || 'playlist "Morning mix"' || nl || 'playlist "Evening mix"' || nl || '[other]' || nl || 'port 9090' || nl
ctl = ctlCreate(dir'/demo.ctl')
say '  file existed?' word('yes no', ctlWasExist(ctl))', port' ctlGetValue(ctl, 'PORT'),
    'library' ctlGetValue(ctl, 'library')
do i = 1 while ctlGetMValue(ctl, 'playlist', i) \== ''
  say '  playlist' i':' ctlGetMValue(ctl, 'playlist', i)
end
call ctlFree ctl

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
/* Several texts decided as one: a band name alone, and beside its title
   (what mpgReadInfo does for all the text of a file). */
band = 'ECE0E2FC'x; title = 'EBCFCDC2C1D4'x               /* "ЛЮБЭ", "Комбат" in KOI8-R */
say '  a band name alone detected as' word(names 'UTF-8 Latin-1', cpDetect(band))', beside its title as',
    word(names 'UTF-8 Latin-1', cpDetect(band, title))':' cpConvert(band, cpDetect(band, title), 'utf8')
call cleanUp
exit 0

/* Writes a whole file, or stops the demo with the reason. */
writeFile: procedure expose dir
  parse arg name, data
  call stream name, 'c', 'open write replace'
  unwritten = charout(name, data)
  call stream name, 'c', 'close'
  if unwritten > 0 | stream(name, 'c', 'query size') <> length(data) then do
    say 'demo: cannot write' name
    call cleanUp
    exit 1
  end
  return

cleanUp:
  address system 'rm -rf "'dir'"'
  return

/* ooRexx: the functions as routines of the package sonotag.cls, called
   directly (registered with RxFuncAdd, each call costs a request to
   ooRexx's registration daemon); the registered ones serve without it. */
usePackage:
  signal on syntax name noPackage
  interpret ".context~package~loadPackage('sonotag.cls')"
noPackage:
  return

noLibrary:
  if loadRc = 60 then
    say 'demo: this REXX cannot load function libraries (Regina''s /usr/bin/rexx is a static build): run it with regina'
  else say 'demo: cannot load the sonotag library (libsonotag.so): install it, or set LD_LIBRARY_PATH to its folder'
  exit 3

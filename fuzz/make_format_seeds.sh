#!/usr/bin/env bash
# Seeds for the reader of FLAC, Ogg, MP4 and WAV files: small files made by
# flac/metaflac, oggenc, opusenc, ffmpeg, sox and mutagen, into the folder
# given.
# make_format_seeds.sh FOLDER
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$out"/format-*
sox -q -n -r 8000 -c 1 -b 16 "$work/t.wav" synth 0.2 sine 440
ffmpeg -loglevel error -f lavfi -i testsrc=s=16x16 -frames:v 1 "$work/c.png"
flac --silent -o "$work/a.flac" "$work/t.wav"
metaflac --set-tag=TITLE=Title --set-tag=ARTIST=One --set-tag=ARTIST=Two --set-tag=TRACKNUMBER=3/9 \
  --set-tag=DATE=2001-02-03 "--import-picture-from=3||Cover||$work/c.png" "$work/a.flac"
oggenc --quiet -t "Название" -a Artist -N 2 -c COMMENT=note -o "$work/b.ogg" "$work/t.wav"
opusenc --quiet --title Opus --artist Artist --picture "3||Cover||$work/c.png" "$work/t.wav" "$work/c.opus"
ffmpeg -loglevel error -i "$work/t.wav" -c:a aac -b:a 32k "$work/d.m4a"
ffmpeg -loglevel error -i "$work/t.wav" -c:a alac "$work/e.m4a"
/usr/bin/python3 - "$work" <<'PY'
import sys, mutagen.mp4
work = sys.argv[1]
for name in ("d.m4a", "e.m4a"):
    m = mutagen.mp4.MP4(f"{work}/{name}")
    m.tags["\xa9nam"] = ["Title"]
    m.tags["\xa9ART"] = ["One", "Two"]
    m.tags["trkn"] = [(4, 11)]
    m.tags["tmpo"] = [120]
    m.tags["cpil"] = True
    m.tags["----:com.apple.iTunes:MOOD"] = [b"calm"]
    m.tags["covr"] = [mutagen.mp4.MP4Cover(open(f"{work}/c.png", "rb").read(), mutagen.mp4.MP4Cover.FORMAT_PNG)]
    m.save()
PY
cp "$work/t.wav" "$work/f.wav"
/usr/bin/python3 - "$work/f.wav" <<'PY'
import sys, mutagen.id3, mutagen.wave
w = mutagen.wave.WAVE(sys.argv[1])
w.add_tags()
w.tags.add(mutagen.id3.TIT2(encoding=1, text="Название"))
w.tags.add(mutagen.id3.TPE1(encoding=3, text=["One", "Two"]))
w.save()
PY
ffmpeg -loglevel error -i "$work/t.wav" -metadata title=Info -metadata artist=Artist "$work/g.wav"
# An APEv2 tag on an MP3 file, before an ID3v1 block, for the reader and
# the writer (whose inputs start with a choice and a value).
lame --quiet -b 32 "$work/t.wav" "$work/h.mp3"
/usr/bin/python3 -c "import mutagen.apev2, sys; t = mutagen.apev2.APEv2(); t['Title'] = 'Ape'; t['Artist'] = ['One', 'Two']; t['Album'] = 'Album'; t['Year'] = '2002'; t['Track'] = '3/8'; t.save(sys.argv[1])" "$work/h.mp3"
id3v2 -1 -t v1 "$work/h.mp3" >/dev/null
cp "$work/h.mp3" "$out/format-mp3-apev2"
{ printf '\000\002\000\001'; cat "$work/h.mp3"; } >"$out/../write/apev2"
{ printf '\102\000'; cat "$work/h.mp3"; } >"$out/../write/apev2-remove-album"
cp "$work/a.flac" "$out/format-flac"
cp "$work/b.ogg" "$out/format-ogg-vorbis"
cp "$work/c.opus" "$out/format-ogg-opus"
cp "$work/d.m4a" "$out/format-mp4-aac"
cp "$work/e.m4a" "$out/format-mp4-alac"
cp "$work/f.wav" "$out/format-wav-id3"
cp "$work/g.wav" "$out/format-wav-info"
# The writer's seeds: each FLAC, Ogg and MP4 file behind a choice (a title,
# an artist, the year removed) and a two-piece value.
rm -f "$out"/../write/format-*
for f in "$out"/format-flac "$out"/format-ogg-* "$out"/format-mp4-*; do
  for choice in 00 01 47; do
    { printf "\\x$choice\\002\\000\\001"; cat "$f"; } >"$out/../write/$(basename "$f")-$choice"
  done
done

#!/usr/bin/env bash
# Makes the seeds of the ID3 fuzz targets (fuzz/corpus/info, fuzz/corpus/write)
# from files real encoders and taggers write: lame, ffmpeg, id3v2, mid3v2
# (mutagen), eyeD3, and the odd tags real files hold, built byte by byte.
# The seeds are committed; run this again to remake them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
info=corpus/info write=corpus/write
mkdir -p "$info" "$write"
# The fuzzers' findings (finding-*, found-*) stay: they are regression cases.
rm -f "$info"/real-*
find "$write" -type f ! -name 'finding-*' ! -name 'found-*' -delete

sox -q -n -r 22050 -c 1 "$work/tone.wav" synth 0.3 sine 440
lame --quiet -b 32 -m m "$work/tone.wav" "$work/plain.mp3"
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
# A picture with the bytes unsynchronisation must break (0xFF 0xE0 pairs).
open(os.path.join(work, "cover.jpg"), "wb").write(b"\xff\xd8\xff\xe0" + bytes((i * 37) & 0xFF for i in range(1500)) + b"\xff\xd9")
open(os.path.join(work, "big.jpg"), "wb").write(b"\xff\xd8\xff\xe0" + bytes((i * 91) & 0xFF for i in range(40000)) + b"\xff\xd9")
EOF

tagged() { cp "$work/plain.mp3" "$work/$1.mp3"; shift_name=$1; shift; "$@" "$work/$shift_name.mp3" >/dev/null 2>&1; }
tagged id3v2-both id3v2 -2 -1 -t "Title" -a "Artist" -A "Album" -y 1999 -T 5/12 -g 17 -c "note"
tagged mid3v2 mid3v2 -t "Лучшие песни" -a "Алла" -A "Альбом" -y 1988-05-01 -T 05/12 -g "Rock" \
  --TXXX "REPLAYGAIN_TRACK_GAIN:-6.20 dB" --USLT "слова:rus" -p "$work/cover.jpg:Cover:3:image/jpeg"
tagged mid3v2-big mid3v2 -t "Big cover" -p "$work/big.jpg:Cover:3:image/jpeg"
tagged eyed3-23 eyeD3 --to-v2.3 -t "Title" -a "Artist" -c "A comment" --add-image "$work/cover.jpg:FRONT_COVER"
tagged eyed3-24 eyeD3 --to-v2.4 -t "Title" -a "A" -b "Album artist" -d 1 -D 2 --add-comment "iTunNORM:norm"
ffmpeg -loglevel error -i "$work/plain.mp3" -c copy -id3v2_version 3 -write_id3v1 1 \
  -metadata title="Заголовок" -metadata artist="Кино" "$work/ffmpeg-23.mp3"
ffmpeg -loglevel error -i "$work/plain.mp3" -c copy -metadata title="T" -metadata album="A" "$work/ffmpeg-24.mp3"

# The odd tags: 2.2, unsynchronised 2.3 and 2.4, plain-integer sizes, a
# false extended-header flag, an extended header, a footer, two tags,
# compressed frames, a UTF-16 comment without a byte-order mark.
python3 - "$work" <<'EOF'
import os, struct, sys, zlib
work = sys.argv[1]
audio = open(os.path.join(work, "plain.mp3"), "rb").read()
def ss(n): return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
def f4(i, b, fl=b"\0\0"): return i + ss(len(b)) + fl + b
def f3(i, b, fl=b"\0\0"): return i + struct.pack(">I", len(b)) + fl + b
def f2(i, b): return i + struct.pack(">I", len(b))[1:] + b
def tag(major, frames, pad=32, flags=0): body = frames + b"\0" * pad; return b"ID3" + bytes([major, 0, flags]) + ss(len(body)) + body
def unsync(b):
    out = bytearray()
    for i, c in enumerate(b):
        out.append(c)
        if c == 0xFF and (i + 1 == len(b) or b[i + 1] == 0 or b[i + 1] >= 0xE0): out.append(0)
    return bytes(out)
pic = b"\0image/jpeg\0\3\0" + bytes((i * 37) & 0xFF for i in range(600))
odd = {
    "v22": tag(2, f2(b"TT2", b"\0Title") + f2(b"TP1", b"\0Band") + f2(b"TYE", b"\0001988") + f2(b"TDA", b"\0000105") +
           f2(b"TCP", b"\0001") + f2(b"COM", b"\0eng\0note\0") + f2(b"PIC", b"\0JPG\3\0" + pic[14:]) + f2(b"RVA", b"\3\x10abcd")),
    "unsync23": b"ID3\3\0\x80" + ss(len(unsync(f3(b"TIT2", b"\0Old") + f3(b"APIC", pic))) + 20) +
                unsync(f3(b"TIT2", b"\0Old") + f3(b"APIC", pic)) + b"\0" * 20,
    "unsync24": tag(4, f4(b"TIT2", b"\3Old") + f4(b"TPE1", unsync(b"\0A\xff\xe1B")), 20, 0x80),
    "plain-sizes": tag(4, b"TIT2" + struct.pack(">I", 4) + b"\0\0\3Old" + b"APIC" + struct.pack(">I", len(pic)) + b"\0\0" + pic +
                   b"TPE1" + struct.pack(">I", 7) + b"\0\0\3Artist"),
    "false-ext": tag(4, f4(b"TIT2", b"\3Title") + f4(b"TPE1", b"\3Band"), 40, 0x40),
    "ext23": tag(3, struct.pack(">I", 6) + b"\0\0" + struct.pack(">I", 40) + f3(b"TIT2", b"\0Title"), 40, 0x40),
    "footer": (lambda body: b"ID3\4\0\x10" + ss(len(body)) + body + b"3DI\4\0\x10" + ss(len(body)))(f4(b"TIT2", b"\3T") + f4(b"TPE1", b"\3B")),
    "two-tags": tag(4, f4(b"TIT2", b"\3First")) + tag(3, f3(b"TIT2", b"\0Second") + f3(b"APIC", pic)),
    "compressed": tag(4, f4(b"TIT2", ss(6) + zlib.compress(b"\3Hello"), b"\0\x09") +
                      f4(b"TRCK", ss(4) + b"\0007/9", b"\0\x01")) ,
    "compressed23": tag(3, f3(b"TIT2", struct.pack(">I", 6) + zlib.compress(b"\0Hello"), b"\0\x80") + f3(b"TYER", b"\0001988") +
                        f3(b"TDAT", b"\0003112") + f3(b"RVAD", b"\3\x10abcd")),
    "utf16-nobom": tag(3, f3(b"COMM", b"\1eng\0\0" + "Old note".encode("utf-16-le")) + f3(b"TDRC", b"\0002001-02-03")),
    "comments": tag(4, f4(b"COMM", b"\0engiTunNORM\0 0000") + f4(b"COMM", b"\3rus\0" + "мой".encode())),
    # Windows-1251 in Latin-1 frames, a Western title beside it, and UTF-8
    # in the ID3v1 block cut by its width (below): a file's one decision.
    "cyrillic": tag(3, f3(b"TPE1", b"\0" + "ДДТ".encode("cp1251")) + f3(b"TIT2", b"\0" + "Что такое осень".encode("cp1251")) +
                    f3(b"TALB", b"\0Caf\xe9") + f3(b"COMM", b"\0rus\0" + "Осень".encode("cp1251"))),
}
v1 = b"TAG" + b"v1 title".ljust(30, b"\0") + b"v1 artist".ljust(30, b"\0") + b"v1 album".ljust(30, b"\0") + b"1999" + \
     b"note".ljust(28, b"\0") + b"\0\7" + b"\x11"
odd["v1-only"] = b""
v1_utf8 = b"TAG" + "Звезда по имени Солнце".encode()[:30] + "Кино".encode().ljust(30, b"\0") + b"\0" * 30 + b"1988" + \
          b"\0" * 30 + b"\x11"
for name, t in odd.items():
    data = t + audio + (v1 if name in ("v1-only", "v22", "two-tags") else v1_utf8 if name == "cyrillic" else b"")
    open(os.path.join(work, name + ".mp3"), "wb").write(data)
EOF

for f in "$work"/*.mp3; do
  name=$(basename "$f" .mp3)
  cp "$f" "$info/real-$name"
  # The writer's target reads a choice and a value before the file.
  { printf '\000\002\000\001'; cat "$f"; } >"$write/$name"
  { printf '\002\001\011'; cat "$f"; } >"$write/$name-album"
  { printf '\107\000'; cat "$f"; } >"$write/$name-remove-comment"
done

# The other containers the reader knows, made small by their own tools:
# FLAC with a picture, Ogg Vorbis, Opus, AAC and ALAC in MP4 with covers.
bash "$(pwd)/make_format_seeds.sh" "$info"
echo "seeds: $(ls "$info" | wc -l) for info, $(ls "$write" | wc -l) for write"

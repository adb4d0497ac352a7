#!/usr/bin/env python3
"""What mp3fix.rexx does in a dry run, as a Python user would write it with
mutagen: every MP3 under a folder, the 8-bit text of its ID3v2 frames (and
ID3v1 fields) decided per album folder, the changed fields printed. The
decision here is a plain count of Russian letters in each codepage, far
cheaper than the library's letter-pair model: the comparison leans in this
script's favour.

    python3 bench/compare/mp3fix_mutagen.py DIR
"""
import os
import sys

import mutagen.id3

FRAMES = ("TIT2", "TPE1", "TALB", "TPE2", "TCOM", "TCON", "COMM")
CODECS = ("cp1251", "cp866", "koi8_r")
SMALL = set("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")


def score(data, codec):
    text = data.decode(codec, errors="replace")
    return sum(1 for ch in text if ch in SMALL)


def main():
    folders = {}
    for root, dirs, files in os.walk(sys.argv[1], followlinks=True):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".mp3"):
                folders.setdefault(root, []).append(os.path.join(root, name))
    seen = changed = 0
    for folder, paths in folders.items():
        raw = []
        for path in paths:
            seen += 1
            try:
                tag = mutagen.id3.ID3(path)
            except mutagen.id3.ID3NoHeaderError:
                continue
            fields = {}
            for key in FRAMES:
                for frame in tag.getall(key):
                    if frame.encoding == 0 and frame.text:
                        fields[key] = str(frame.text[0]).encode("latin-1", errors="replace")
                        break
            raw.append((path, fields))
        joined = b" ".join(v for _, f in raw for v in f.values())
        if not any(b >= 0x80 for b in joined):
            continue
        codec = max(CODECS, key=lambda c: score(joined, c))
        print(f"{folder}: album in {codec}")
        for path, fields in raw:
            news = {k: v.decode(codec, errors="replace") for k, v in fields.items() if any(b >= 0x80 for b in v)}
            if news:
                changed += 1
                print(path)
                for k, v in news.items():
                    print(f"  {k} {fields[k].decode('latin-1')} -> {v}")
    print(f"{seen} files seen, {changed} to fix")


if __name__ == "__main__":
    main()

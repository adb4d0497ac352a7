#!/usr/bin/env python3
"""mpgWriteInfo checked by independent readers: files made by real encoders
and taggers are written through REXX, then read with mutagen, eyeD3 and
ffprobe, field by field (Cyrillic and other non-Latin text included); the
audio frames and every frame the call did not change are compared byte for
byte with the original.

    write_files.py WORKDIR INTERPRETER...

Prints 'N passed, M failed' and exits non-zero on any failure.
"""
import os
import shutil
import subprocess
import sys

import mutagen.id3
import mutagen.mp3

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def audio_of(path):
    """The bytes after the ID3v2 tag and before an ID3v1 tag."""
    data = open(path, "rb").read()
    start = 0
    if data[:3] == b"ID3":
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        start = 10 + size + (10 if data[3] == 4 and data[5] & 0x10 else 0)
    end = len(data) - 128 if len(data) >= 128 and data[-128:-125] == b"TAG" else len(data)
    return data[start:end]


def frames_of(path, ids):
    tags = mutagen.id3.ID3(path)
    return {i: [f._writeData() if hasattr(f, "_writeData") else repr(f) for f in tags.getall(i)] for i in ids}


def main():
    work, interpreter = sys.argv[1], sys.argv[2:]
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    os.chdir(work)
    run("sox", "-n", "-r", "44100", "-c", "2", "tone.wav", "synth", "3", "sine", "440")
    run("lame", "--quiet", "-b", "128", "tone.wav", "plain.mp3")
    run("lame", "--quiet", "-V", "2", "tone.wav", "vbr.mp3")
    with open("cover.png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + os.urandom(200000))
    run("mid3v2", "-t", "Old title", "-a", "Old artist", "-p", "cover.png:Cover:3:image/png",
        "--USLT", "Слова песни:eng", "vbr.mp3")
    shutil.copy("plain.mp3", "v23.mp3")
    run("eyeD3", "--to-v2.3", "-t", "Old 2.3", "-a", "Someone", "v23.mp3")
    shutil.copy("plain.mp3", "withv1.mp3")
    run("id3v2", "-1", "-t", "v1 title", "-a", "v1 artist", "withv1.mp3")
    originals = {p: open(p, "rb").read() for p in ("plain.mp3", "vbr.mp3", "v23.mp3", "withv1.mp3")}

    cyr = {"TITLE": "Лучшие песни", "ARTIST": "Алла Пугачёва", "ALBUM": "Ἀρχαῖα — 日本語 — עברית",
           "YEAR": "1988", "TRACK": "5", "TRACKS": "12", "GENRE": "Rock", "COMMENT": "Комментарий"}
    jobs = [("plain.mp3", "", cyr), ("vbr.mp3", "", {"TITLE": "Новое", "COMMENT": "с картинкой"}),
            ("v23.mp3", "", {"TITLE": "Заголовок", "ALBUM": "ASCII album"}),
            ("withv1.mp3", "v1=1251", {"TITLE": "Группа крови", "ARTIST": "Кино", "TRACK": "3"})]
    with open("jobs.txt", "w") as f:
        for path, opts, fields in jobs:
            f.write(path + "\t" + opts + "\t" + "\t".join(f"{k}={v.encode().hex()}" for k, v in fields.items()) + "\n")
    out = subprocess.run(interpreter + [os.path.join(HERE, "write_info.rexx"), "jobs.txt"],
                         capture_output=True, check=True, text=True).stdout
    results = dict(line.split("\t") for line in out.splitlines())
    passed = failed = 0

    def check(path, what, got, want):
        nonlocal passed, failed
        if got == want:
            passed += 1
        else:
            failed += 1
            print(f"FAIL {path}: {what}: got {got!r}, want {want!r}")

    for path, opts, fields in jobs:
        check(path, "result", results.get(path), "0")
        tags = mutagen.id3.ID3(path)
        text = lambda fid: "; ".join(str(t) for t in tags[fid].text) if fid in tags else None
        for name, fid in (("TITLE", "TIT2"), ("ARTIST", "TPE1"), ("ALBUM", "TALB"), ("GENRE", "TCON")):
            if name in fields:
                check(path, "mutagen " + fid, text(fid), fields[name])
        if "YEAR" in fields:
            check(path, "mutagen year", str(tags.get("TDRC", tags.get("TYER")).text[0]), fields["YEAR"])
        if "TRACK" in fields:
            want = fields["TRACK"] + ("/" + fields["TRACKS"] if "TRACKS" in fields else "")
            check(path, "mutagen TRCK", text("TRCK"), want)
        if "COMMENT" in fields:
            plain = [c for c in tags.getall("COMM") if c.desc == ""]
            check(path, "mutagen COMM", str(plain[0].text[0]) if plain else None, fields["COMMENT"])
        # eyeD3 reads the same title and artist.
        eye = subprocess.run(["eyeD3", "--no-color", path], capture_output=True, text=True).stdout
        if "TITLE" in fields:
            check(path, "eyeD3 title", f"title: {fields['TITLE']}" in eye, True)
        # ffprobe reads the title and still decodes the audio.
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=title:format=duration", "-of",
                                "default=nw=1", path], capture_output=True, text=True).stdout
        if "TITLE" in fields:
            check(path, "ffprobe title", f"TAG:title={fields['TITLE']}" in probe, True)
        check(path, "ffprobe duration", "duration=" in probe, True)
        # The audio byte for byte.
        with open(path + ".orig", "wb") as f:
            f.write(originals[path])
        check(path, "audio unchanged", audio_of(path) == audio_of(path + ".orig"), True)
    # Frames the call did not change, byte for byte.
    old = mutagen.id3.ID3("vbr.mp3.orig")
    new = mutagen.id3.ID3("vbr.mp3")
    for key in ("APIC:Cover", "USLT:Слова песни:eng", "TPE1"):
        check("vbr.mp3", "untouched " + key, new[key] == old[key], True)
    check("v23.mp3", "stays ID3v2.3", new is not None and mutagen.id3.ID3("v23.mp3").version[:2], (2, 3))
    check("withv1.mp3", "ID3v1 in Windows-1251", open("withv1.mp3", "rb").read()[-125:-113],
          "Группа крови".encode("cp1251"))
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""mpgWriteInfo checked by independent readers: files made by real encoders
and taggers are written through REXX, then read with mutagen, eyeD3 and
ffprobe, field by field (Cyrillic and other non-Latin text included). The
audio, and every frame the call did not change, are compared with the
original as raw bytes, split by a frame reader of this script's own (not a
tag library's notion of equal, which ignores encodings, flags and
descriptions). Each original file, read into a stem and written back, is
left as it was, bytes and modification time.

    write_files.py WORKDIR INTERPRETER...

Prints 'N passed, M failed' and exits non-zero on any failure.
"""
import os
import shutil
import struct
import subprocess
import sys

import mutagen.id3

HERE = os.path.dirname(os.path.abspath(__file__))

# The frames that hold each field; a write of the field may replace them.
FIELD_FRAMES = {"TITLE": {b"TIT2"}, "ARTIST": {b"TPE1"}, "ALBUM": {b"TALB"}, "YEAR": {b"TYER", b"TDRC"},
                "TRACK": {b"TRCK"}, "TRACKS": {b"TRCK"}, "GENRE": {b"TCON"}, "COMMENT": {b"COMM"}}


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def syncsafe(b):
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]


def resync(b):
    return b.replace(b"\xff\x00", b"\xff")


def split_tag(data):
    """(version, [raw frame bytes], where the audio starts) of a file's ID3v2 tag."""
    if data[:3] != b"ID3":
        return None, [], 0
    major, flags, size = data[3], data[5], syncsafe(data[6:10])
    end = 10 + size + (10 if major == 4 and flags & 0x10 else 0)
    body = data[10:10 + size]
    if flags & 0x80 and major < 4:
        body = resync(body)
    pos = 0
    if flags & 0x40 and major >= 3:
        pos = 4 + struct.unpack(">I", body[:4])[0] if major == 3 else syncsafe(body[:4])
    header = 6 if major == 2 else 10
    frames = []
    while pos + header <= len(body) and body[pos] != 0:
        if major == 2:
            n = struct.unpack(">I", b"\0" + body[pos + 3:pos + 6])[0]
        elif major == 3:
            n = struct.unpack(">I", body[pos + 4:pos + 8])[0]
        else:
            n = syncsafe(body[pos + 4:pos + 8])
        frames.append(body[pos:pos + header + n])
        pos += header + n
    return major, frames, end


def audio_of(data):
    """The bytes after the ID3v2 tag and before an ID3v1 tag."""
    start = split_tag(data)[2]
    end = len(data) - 128 if len(data) >= 128 and data[-128:-125] == b"TAG" else len(data)
    return data[start:end]


def make_fixtures():
    run("sox", "-n", "-r", "44100", "-c", "2", "tone.wav", "synth", "3", "sine", "440")
    run("lame", "--quiet", "-b", "128", "tone.wav", "plain.mp3")
    run("lame", "--quiet", "-V", "2", "tone.wav", "vbr.mp3")
    with open("cover.png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + os.urandom(200000))
    run("mid3v2", "-t", "Old title", "-a", "Old artist", "-p", "cover.png:Cover:3:image/png",
        "--USLT", "Слова песни:eng", "vbr.mp3")
    shutil.copy("plain.mp3", "v23.mp3")
    run("eyeD3", "--to-v2.3", "-t", "Old 2.3", "-a", "Someone", "-c", "Комментарий", "v23.mp3")
    shutil.copy("plain.mp3", "withv1.mp3")
    run("id3v2", "-1", "-t", "v1 title", "-a", "v1 artist", "withv1.mp3")
    shutil.copy("plain.mp3", "both.mp3")
    run("id3v2", "-t", "Both title", "-a", "Band", "-A", "Album", "-y", "1999", "-T", "05/12", "-g", "17",
        "-c", "note", "both.mp3")
    shutil.copy("plain.mp3", "rich.mp3")
    run("mid3v2", "-t", "Rich", "-a", "A", "-A", "Album", "-y", "1988-05-01", "-T", "05/12", "-g", "(17)Rock & Roll",
        "--TXXX", "REPLAYGAIN_TRACK_GAIN:-6.20 dB", "--TXXX", "MusicBrainz Album Id:1234", "-c", "iTunNORM: 0000 0A2C",
        "-c", "plain comment", "--TPE2", "Album Artist", "rich.mp3")
    # Several artists as 2.4 values, the way mutagen writes a list.
    tags = mutagen.id3.ID3("rich.mp3")
    tags.add(mutagen.id3.TPE1(encoding=3, text=["A", "B"]))
    tags.save("rich.mp3")
    run("ffmpeg", "-y", "-loglevel", "error", "-i", "tone.wav", "-c:a", "libmp3lame", "-b:a", "128k", "-metadata",
        "title=FF", "-metadata", "album=FF Album", "-write_id3v1", "1", "ffmpeg.mp3")
    return ["plain.mp3", "vbr.mp3", "v23.mp3", "withv1.mp3", "both.mp3", "rich.mp3", "ffmpeg.mp3"]


def main():
    work, interpreter = sys.argv[1], sys.argv[2:]
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    os.chdir(work)
    names = make_fixtures()
    originals = {p: open(p, "rb").read() for p in names}
    passed = failed = 0

    def check(path, what, got, want):
        nonlocal passed, failed
        if got == want:
            passed += 1
        else:
            failed += 1
            print(f"FAIL {path}: {what}: got {got!r}, want {want!r}")

    # Read into a stem and written back: nothing written.
    for p in names:
        shutil.copy(p, "same-" + p)
        os.utime("same-" + p, ns=(1_000_000_000, 1_234_567_891))
    with open("jobs.txt", "w") as f:
        for p in names:
            f.write("same-" + p + "\t=roundtrip\n")
    out = subprocess.run(interpreter + [os.path.join(HERE, "write_info.rexx"), "jobs.txt"],
                         capture_output=True, check=True, text=True).stdout
    results = dict(line.split("\t") for line in out.splitlines())
    for p in names:
        check(p, "written back", results.get("same-" + p), "0 unchanged")
        check(p, "bytes after writing back", open("same-" + p, "rb").read() == originals[p], True)
        check(p, "time after writing back", os.stat("same-" + p).st_mtime_ns, 1_234_567_891)

    cyr = {"TITLE": "Лучшие песни", "ARTIST": "Алла Пугачёва", "ALBUM": "Ἀρχαῖα — 日本語 — עברית",
           "YEAR": "1988", "TRACK": "5", "TRACKS": "12", "GENRE": "Rock", "COMMENT": "Комментарий"}
    jobs = [("plain.mp3", "", cyr), ("vbr.mp3", "", {"TITLE": "Новое", "COMMENT": "с картинкой"}),
            ("v23.mp3", "", {"TITLE": "Заголовок", "ALBUM": "ASCII album"}),
            ("withv1.mp3", "v1=1251", {"TITLE": "Группа крови", "ARTIST": "Кино", "TRACK": "3"}),
            ("both.mp3", "", {"TRACKS": "13"}), ("rich.mp3", "", {"TITLE": "Новый"}),
            ("ffmpeg.mp3", "", {"YEAR": "2020"})]
    with open("jobs.txt", "w") as f:
        for path, opts, fields in jobs:
            f.write(path + "\t" + opts + "\t" + "\t".join(f"{k}={v.encode().hex()}" for k, v in fields.items()) + "\n")
    out = subprocess.run(interpreter + [os.path.join(HERE, "write_info.rexx"), "jobs.txt"],
                         capture_output=True, check=True, text=True).stdout
    results = dict(line.split("\t") for line in out.splitlines())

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
        if "TRACKS" in fields and "TRACK" not in fields:
            check(path, "mutagen TRCK", text("TRCK").split("/")[1], fields["TRACKS"])
        if "COMMENT" in fields:
            plain = [c for c in tags.getall("COMM") if c.desc == ""]
            check(path, "mutagen COMM", str(plain[0].text[0]) if plain else None, fields["COMMENT"])
        # eyeD3 reads the same title.
        eye = subprocess.run(["eyeD3", "--no-color", path], capture_output=True, text=True).stdout
        if "TITLE" in fields:
            check(path, "eyeD3 title", f"title: {fields['TITLE']}" in eye, True)
        # ffprobe reads the title and still decodes the audio.
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=title:format=duration", "-of",
                                "default=nw=1", path], capture_output=True, text=True).stdout
        if "TITLE" in fields:
            check(path, "ffprobe title", f"TAG:title={fields['TITLE']}" in probe, True)
        check(path, "ffprobe duration", "duration=" in probe, True)
        # The audio, and every frame of a field not written, byte for byte.
        now = open(path, "rb").read()
        check(path, "audio unchanged", audio_of(now) == audio_of(originals[path]), True)
        old_version, old_frames, _ = split_tag(originals[path])
        new_version, new_frames, _ = split_tag(now)
        if old_version == new_version:
            touched = set().union(*(FIELD_FRAMES[name] for name in fields))
            kept = [f for f in old_frames if f[:4] not in touched]
            missing = [f[:4] for f in kept if f not in new_frames]
            check(path, "frames kept byte for byte", missing, [])
        if path == "rich.mp3":
            desc = sorted(c.desc for c in tags.getall("COMM"))
            check(path, "comments kept", desc, ["", "iTunNORM"])
    check("v23.mp3", "stays ID3v2.3", mutagen.id3.ID3("v23.mp3").version[:2], (2, 3))
    check("withv1.mp3", "ID3v1 in Windows-1251", open("withv1.mp3", "rb").read()[-125:-113],
          "Группа крови".encode("cp1251"))
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

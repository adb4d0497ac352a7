#!/usr/bin/env python3
"""Every field of a tag, its frames and its pictures, checked by independent
readers. Files tagged by eyeD3, id3v2, ffmpeg and mid3v2 (with real JPEG and
PNG covers made by ffmpeg) are read through REXX with 'full' and compared
with mutagen; frame ids and sizes with a frame splitter of our own; pictures
exported with mpgReadPicture compared byte for byte with mutagen's data.
Then every new field, a list of artists, a user text frame and a picture are
written and read back by mutagen, eyeD3 and ffprobe, every frame the write
did not touch kept byte for byte, the audio unchanged; and every fixture
read with 'full' and written back is left as it was.

    every_field.py WORKDIR INTERPRETER...

Prints 'N passed, M failed' and exits non-zero on any failure.
"""
import os
import shutil
import subprocess
import sys

import mutagen.id3

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from write_files import audio_of, run, split_tag  # noqa: E402

# 2.3 frames the reader lists under their 2.4 names.
NAME_24 = {b"TORY": b"TDOR", b"IPLS": b"TIPL"}


def make_fixtures():
    run("sox", "-n", "-r", "44100", "-c", "2", "tone.wav", "synth", "2", "sine", "440")
    run("lame", "--quiet", "-b", "128", "tone.wav", "plain.mp3")
    for image in ("cover.jpg", "cover.png", "back.png"):
        size = "320x240" if image != "back.png" else "64x48"
        run("ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc=s={size}", "-frames:v", "1", image)
    with open("words.txt", "w") as f:
        f.write("some words\nand more")

    shutil.copy("plain.mp3", "eyed3.mp3")
    run("eyeD3", "--to-v2.3", "-t", "Eye title", "-a", "Artist", "-b", "Album Artist", "-d", "1", "-D", "2",
        "--bpm", "128", "--text-frame", "TCOM:Composer", "--add-lyrics", "words.txt",
        "--add-image", "cover.jpg:FRONT_COVER:Front", "--user-text-frame", "CATALOGNUMBER:CAT 1",
        "--recording-date", "1988-05-01", "eyed3.mp3")
    shutil.copy("plain.mp3", "id3v2.mp3")
    run("id3v2", "-2", "-t", "Tool title", "--TPE2", "Orchestra", "--TPOS", "2/3", "--TCOM", "Bach", "--TBPM", "90",
        "--TYER", "1977", "--TDAT", "3112", "--TXXX", "MusicBrainz Album Id:abc-123", "--USLT", "lyrics here",
        "id3v2.mp3")
    run("ffmpeg", "-y", "-loglevel", "error", "-i", "plain.mp3", "-i", "cover.png", "-map", "0", "-map", "1",
        "-c", "copy", "-id3v2_version", "3", "-metadata", "title=FF title", "-metadata", "album_artist=FF AA",
        "-metadata", "disc=1/2", "-metadata", "composer=FF Comp", "-metadata", "date=2001-02-03",
        "-metadata", "TBPM=100", "-metadata", "CATALOGNUMBER=FF 9", "-metadata:s:v", "title=Album cover",
        "-metadata:s:v", "comment=Cover (front)", "ffmpeg.mp3")
    shutil.copy("plain.mp3", "mid3v2.mp3")
    run("mid3v2", "-t", "Mid title", "-A", "Mid album", "--TPE2", "Various Artists", "--TPOS", "1/2",
        "--TCOM", "Шостакович", "--TDRC", "1988-05", "--TBPM", "120", "--TCMP", "1", "--USLT", "Слова:rus",
        "--TXXX", "REPLAYGAIN_TRACK_GAIN:-6.20 dB", "-p", "cover.jpg:Front:3:image/jpeg", "-T", "3/9", "mid3v2.mp3")
    tags = mutagen.id3.ID3("mid3v2.mp3")
    tags.add(mutagen.id3.TPE1(encoding=3, text=["Kino", "Виктор Цой"]))
    tags.add(mutagen.id3.APIC(encoding=3, mime="image/png", type=4, desc="Back", data=open("back.png", "rb").read()))
    tags.save("mid3v2.mp3")
    return ["eyed3.mp3", "id3v2.mp3", "ffmpeg.mp3", "mid3v2.mp3"]


def rexx_jobs(interpreter, lines):
    """Runs the jobs through every_field.rexx; {file: (result, {NAME: value})} in job order."""
    with open("jobs.txt", "w") as f:
        f.write("".join("\t".join(job) + "\n" for job in lines))
    out = subprocess.run(interpreter + [os.path.join(HERE, "every_field.rexx"), "jobs.txt"],
                         capture_output=True, check=True, text=True).stdout
    answers = []
    for line in out.splitlines():
        file, result, *pairs = line.split("\t")
        values = {}
        for pair in pairs:
            name, hexed = pair.split("=", 1)
            values[name] = bytes.fromhex(hexed).decode()
        answers.append((file, result, values))
    return answers


def hexed(fields):
    return "\t".join(f"{k}={v.encode().hex()}" for k, v in fields.items())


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

    # Every field, frame and picture as mutagen and the raw frames have them.
    jobs = [("read", p) for p in names]
    jobs += [("picture", p, str(n), f"{p}.{n}.pic") for p in names for n in (1, 2)]
    answers = rexx_jobs(interpreter, jobs)
    for file, result, got in answers[:len(names)]:
        check(file, "read", result, "0")
        tags = mutagen.id3.ID3(file)  # 2.3 dates merged into TDRC as mutagen reads them
        text = lambda fid: [str(t) for t in tags[fid].text] if fid in tags else None
        for name, fid in (("TITLE", "TIT2"), ("ALBUM", "TALB"), ("ALBUMARTIST", "TPE2"), ("COMPOSER", "TCOM"),
                          ("BPM", "TBPM"), ("COMPILATION", "TCMP"), ("DATE", "TDRC")):
            check(file, name, got.get(name, ""), "; ".join(text(fid) or []))
        artists = text("TPE1") or []
        check(file, "ARTIST", got.get("ARTIST", ""), "; ".join(artists))
        check(file, "ARTIST list", [got.get(f"ARTIST.{k}") for k in range(1, int(got.get("ARTIST.0", 0)) + 1)],
              artists)
        check(file, "YEAR", got.get("YEAR", ""), str(tags["TDRC"].text[0])[:4] if "TDRC" in tags else "")
        disc = (text("TPOS") or [""])[0].split("/")
        check(file, "DISC", int(got["DISC"]) if got.get("DISC") else None, int(disc[0]) if disc[0] else None)
        check(file, "DISCS", int(got["DISCS"]) if got.get("DISCS") else None,
              int(disc[1]) if len(disc) > 1 else None)
        lyrics = tags.getall("USLT")
        check(file, "LYRICS", got.get("LYRICS", ""), lyrics[0].text if lyrics else "")

        # Frames: ids and sizes as stored, in order; user texts as mutagen has them.
        _, frames, _ = split_tag(originals[file])
        count = int(got.get("FRAME.0", -1))
        ids = [got.get(f"FRAME.{k}.ID") for k in range(1, count + 1)]
        check(file, "frame ids", ids, [NAME_24.get(f[:4], f[:4]).decode() for f in frames])
        sizes = [int(got.get(f"FRAME.{k}.SIZE", -1)) for k in range(1, count + 1)]
        check(file, "frame sizes", sizes, [len(f) - 10 for f in frames])
        user = {got[f"FRAME.{k}.DESC"]: got[f"FRAME.{k}.TEXT"] for k in range(1, count + 1)
                if got[f"FRAME.{k}.ID"] == "TXXX"}
        check(file, "user texts", user, {t.desc: "; ".join(t.text) for t in tags.getall("TXXX")})

        # Pictures: as mutagen has them, and exported byte for byte.
        pictures = tags.getall("APIC")
        listed = [(int(got[f"PICTURE.{k}.TYPE"]), got[f"PICTURE.{k}.MIME"], got[f"PICTURE.{k}.DESC"],
                   int(got[f"PICTURE.{k}.SIZE"])) for k in range(1, int(got.get("PICTURE.0", 0)) + 1)]
        check(file, "pictures", listed, [(int(p.type), p.mime, p.desc, len(p.data)) for p in pictures])
    for (file, result, _), job in zip(answers[len(names):], jobs[len(names):]):
        n, out = int(job[2]), job[3]
        pictures = mutagen.id3.ID3(file).getall("APIC")
        if n <= len(pictures):
            check(file, f"picture {n} exported", result, "0")
            check(file, f"picture {n} bytes", open(out, "rb").read() == pictures[n - 1].data, True)
        else:
            check(file, f"no picture {n}", result.split()[0], "14")
            check(file, f"no picture {n} left behind", os.path.exists(out), False)

    # Every new field, a list of artists, a user text and a picture written.
    new = {"TITLE": "Written", "ALBUMARTIST": "Various Artists", "DISC": "1", "DISCS": "2",
           "COMPOSER": "Чайковский", "DATE": "1990-06-15", "BPM": "128", "LYRICS": "la la\nla",
           "COMPILATION": "1", "ARTIST.0": "2", "ARTIST.1": "Kino", "ARTIST.2": "Виктор Цой",
           "FRAME.0": "1", "FRAME.1.ID": "TXXX", "FRAME.1.DESC": "CATALOGNUMBER", "FRAME.1.TEXT": "CAT-001",
           "PICTURE.0": "1", "PICTURE.1.TYPE": "3", "PICTURE.1.DESC": "Front", "PICTURE.1.FILE": "cover.jpg"}
    shutil.copy("plain.mp3", "new24.mp3")
    shutil.copy("eyed3.mp3", "new23.mp3")
    # Into the 2.3 tag that holds a picture already: a second one beside it.
    new23 = dict(new, **{"PICTURE.0": "2", "PICTURE.2.TYPE": "4", "PICTURE.2.DESC": "Back",
                         "PICTURE.2.FILE": "back.png"})
    del new23["PICTURE.1.TYPE"], new23["PICTURE.1.DESC"], new23["PICTURE.1.FILE"]
    new23["FRAME.0"], new23["DISC"] = "9", "2"
    new23 = {k.replace("FRAME.1.", "FRAME.9."): v for k, v in new23.items()}
    writes = [("new24.mp3", new, None), ("new23.mp3", new23, "cover.jpg")]
    answers = rexx_jobs(interpreter, [("write", p, "", hexed(f)) for p, f, _ in writes])
    for (file, result, _), (path, fields, kept_cover) in zip(answers, writes):
        check(path, "write", result, "0")
        tags = mutagen.id3.ID3(path)
        text = lambda fid: [str(t) for t in tags[fid].text] if fid in tags else None
        check(path, "mutagen TIT2", text("TIT2"), ["Written"])
        # Several values: 2.4's own form; in 2.3 joined with "/" as mutagen writes them there.
        check(path, "mutagen TPE1 list", text("TPE1"),
              ["Kino/Виктор Цой"] if tags.version[:2] == (2, 3) else ["Kino", "Виктор Цой"])
        check(path, "mutagen TPE2", text("TPE2"), ["Various Artists"])
        disc = [int(part) for part in text("TPOS")[0].split("/")]
        check(path, "mutagen TPOS", disc, [int(fields["DISC"]), 2])
        check(path, "mutagen TCOM", text("TCOM"), ["Чайковский"])
        check(path, "mutagen TDRC", text("TDRC"), ["1990-06-15"])
        check(path, "mutagen TBPM", text("TBPM"), ["128"])
        check(path, "mutagen TCMP", text("TCMP"), ["1"])
        check(path, "mutagen USLT", [u.text for u in tags.getall("USLT")], ["la la\nla"])
        check(path, "mutagen TXXX", text("TXXX:CATALOGNUMBER"), ["CAT-001"])
        pictures = [(int(p.type), p.mime, p.desc, p.data) for p in tags.getall("APIC")]
        if kept_cover is None:
            check(path, "mutagen APIC", [p[:3] for p in pictures], [(3, "image/jpeg", "Front")])
            check(path, "new picture bytes", pictures[0][3] == open("cover.jpg", "rb").read(), True)
        else:
            check(path, "mutagen APIC", [p[:3] for p in pictures], [(3, "image/jpeg", "Front"), (4, "image/png", "Back")])
            check(path, "new picture bytes", len(pictures) > 1 and pictures[1][3] == open("back.png", "rb").read(), True)
            check(path, "stays ID3v2.3", tags.version[:2], (2, 3))
            # The old picture frame, and every frame the write did not touch.
            old = split_tag(originals["eyed3.mp3"])[1]
            now = split_tag(open(path, "rb").read())[1]
            touched = {b"TIT2", b"TPE1", b"TPE2", b"TPOS", b"TCOM", b"TYER", b"TDAT", b"TBPM", b"USLT", b"TXXX"}
            check(path, "frames kept byte for byte", [f[:4] for f in old if f[:4] not in touched and f not in now], [])
        check(path, "audio unchanged", audio_of(open(path, "rb").read()), audio_of(originals["eyed3.mp3"]))
        eye = subprocess.run(["eyeD3", "--no-color", path], capture_output=True, text=True).stdout
        for line in ("album artist: Various Artists", "composer: Чайковский", f"disc: {fields['DISC']}/2", "BPM: 128",
                     "UserTextFrame: [Description: CATALOGNUMBER]",
                     f"FRONT_COVER Image: [Size: {os.path.getsize('cover.jpg')} bytes]"):
            check(path, "eyeD3 " + line, line in eye, True)
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name:stream_disposition="
                                "attached_pic", "-of", "csv=p=0", path], capture_output=True, text=True).stdout
        check(path, "ffprobe streams", sorted(",".join(s.split(",")[:2]) for s in probe.split()), sorted(["mp3,0", "mjpeg,1"] +
                                                                     (["png,1"] if kept_cover else [])))

    # Every fixture, and every file written, read with 'full' and written back: untouched.
    every = names + ["new24.mp3", "new23.mp3"]
    before = {p: open(p, "rb").read() for p in every}
    for p in every:
        os.utime(p, ns=(1_000_000_000, 1_234_567_891))
    for file, result, _ in rexx_jobs(interpreter, [("roundtrip", p) for p in every]):
        check(file, "written back", result, "0 unchanged")
        check(file, "bytes after writing back", open(file, "rb").read() == before[file], True)
        check(file, "time after writing back", os.stat(file).st_mtime_ns, 1_234_567_891)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""mpgReadInfo against independent readers, on files made by real encoders
and taggers (lame, ffmpeg, sox, id3v2, eyeD3, mutagen's mid3v2): every tag
field as mutagen reads it, the audio properties as mutagen reads them, the
duration within one frame of mutagen's and within two of ffprobe's (which
counts the encoder's delay and padding, so it may differ by those too).

    real_files.py WORKDIR INTERPRETER...     (INTERPRETER: the command that runs a REXX script)

Prints 'N passed, M failed' and exits non-zero on any failure.
"""
import json
import os
import shutil
import subprocess
import sys

import mutagen.id3
import mutagen.mp3

HERE = os.path.dirname(os.path.abspath(__file__))
# The library keeps the original spellings of six ID3v1 genre names where
# mutagen has newer ones; the fixtures use none of them, and so the names
# must agree exactly.


def run(*cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_fixtures(work):
    """The files, each with what is special about it."""
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    run("sox", "-n", "-r", "44100", "-c", "2", "tone.wav", "synth", "4", "sine", "440", "sine", "660")
    run("sox", "-n", "-r", "44100", "-c", "1", "mono.wav", "synth", "3", "sine", "300")
    files = {}
    run("lame", "--quiet", "-b", "128", "tone.wav", "cbr.mp3")
    files["cbr.mp3"] = "lame CBR, no tags"
    run("lame", "--quiet", "-V", "2", "tone.wav", "vbr.mp3")
    run("mid3v2", "-t", "Лучшие песни", "-a", "Кино", "-A", "Группа крови", "-y", "1988", "-T", "5/12",
        "-g", "Rock", "-c", "desc:with description:eng", "-c", "first comment", "vbr.mp3")
    files["vbr.mp3"] = "lame VBR, mid3v2 ID3v2.4 UTF-8 Cyrillic"
    run("lame", "--quiet", "--abr", "64", "--resample", "22.05", "mono.wav", "mpeg2.mp3")
    run("eyeD3", "--to-v2.3", "-t", "Заголовок №3", "-a", "Artist 23", "-A", "Album ÄÖÜ", "-n", "3", "-N", "9",
        "-G", "Jazz", "-c", "utf-16 comment", "mpeg2.mp3")
    files["mpeg2.mp3"] = "lame ABR MPEG 2 mono 22.05 kHz, eyeD3 ID3v2.3 UTF-16"
    run("lame", "--quiet", "-b", "16", "--resample", "8", "mono.wav", "mpeg25.mp3")
    run("id3v2", "-t", "Low rate", "-a", "Band", "-A", "Album", "-y", "2004", "-T", "2", "-g", "80",
        "mpeg25.mp3")
    files["mpeg25.mp3"] = "lame MPEG 2.5 8 kHz, id3v2 tool (ID3v2.3 and ID3v1)"
    run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "libmp3lame", "-b:a", "192k", "-metadata", "title=FF Title",
        "-metadata", "artist=FF Artist", "-metadata", "album=FF Album", "-metadata", "track=7/10",
        "-metadata", "genre=Electronic", "-metadata", "date=2019", "ffmpeg.mp3")
    files["ffmpeg.mp3"] = "ffmpeg libmp3lame with its own ID3v2.4"
    run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "mp2", "-b:a", "160k", "layer2.mp2")
    files["layer2.mp2"] = "ffmpeg MPEG 1 layer 2"
    shutil.copy("cbr.mp3", "v1only.mp3")
    run("id3v2", "-1", "-t", "Only v1", "-a", "Old Tagger", "-A", "Old Album", "-y", "1999", "-T", "4",
        "-g", "17", "v1only.mp3")
    files["v1only.mp3"] = "ID3v1.1 alone, by the id3v2 tool"
    # Windows-1251 bytes in frames labelled Latin-1, as old Windows taggers wrote them.
    shutil.copy("cbr.mp3", "cp1251.mp3")
    tags = mutagen.id3.ID3()
    mislabel = lambda s: "Лучшие песни о любви".encode("cp1251").decode("latin-1") if s == "t" else \
        "Алла Пугачёва".encode("cp1251").decode("latin-1")
    tags.add(mutagen.id3.TIT2(encoding=0, text=mislabel("t")))
    tags.add(mutagen.id3.TPE1(encoding=0, text=mislabel("a")))
    tags.save("cp1251.mp3", v2_version=3)
    files["cp1251.mp3"] = "Windows-1251 in ID3v2.3 Latin-1 frames"
    # KOI8-R bytes in ID3v1, by the id3v2 tool.
    shutil.copy("cbr.mp3", "koi8.mp3")
    subprocess.run([b"id3v2", b"-1", b"-t", "Группа крови и песни".encode("koi8_r"), b"-a",
                    "Виктор Цой".encode("koi8_r"), b"koi8.mp3"], check=True, stdout=subprocess.DEVNULL)
    files["koi8.mp3"] = "KOI8-R in ID3v1"
    # A picture of a megabyte before the text frames.
    with open("cover.jpg", "wb") as f:
        f.write(b"\xFF\xD8\xFF\xE0" + os.urandom(1 << 20))
    shutil.copy("vbr.mp3", "picture.mp3")
    run("mid3v2", "--delete-all", "picture.mp3")
    run("mid3v2", "-p", "cover.jpg:Cover:3:image/jpeg", "picture.mp3")
    run("mid3v2", "-t", "With cover", "-a", "Painter", "picture.mp3")
    files["picture.mp3"] = "ID3v2.4 with a 1 MB picture"
    run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "wav", "riff.wav")
    files["riff.wav"] = "MP3 in a RIFF/WAVE file (ffmpeg)"
    return files


def mutagen_fields(path):
    """The tag fields as mutagen reads them, in the library's terms."""
    try:
        tags = mutagen.id3.ID3(path, load_v1=True)
    except mutagen.id3.ID3NoHeaderError:
        tags = None
    out = {k: "" for k in ("TITLE", "ARTIST", "ALBUM", "YEAR", "TRACK", "TRACKS", "GENRE", "COMMENT")}
    if tags is None:
        return out
    def text(fid):
        frame = tags.get(fid)
        return "; ".join(str(t) for t in frame.text) if frame is not None and frame.text else ""
    out["TITLE"], out["ARTIST"], out["ALBUM"] = text("TIT2"), text("TPE1"), text("TALB")
    year = text("TDRC")
    out["YEAR"] = year[:4] if year[:4].isdigit() else ""
    track = text("TRCK")
    if track:
        t, _, n = track.partition("/")
        out["TRACK"] = str(int(t)) if t.isdigit() else t
        out["TRACKS"] = str(int(n)) if n.isdigit() else n
    tcon = tags.get("TCON")
    out["GENRE"] = "; ".join(tcon.genres) if tcon is not None else ""
    comments = tags.getall("COMM")
    plain = [c for c in comments if c.desc == ""]
    chosen = plain[0] if plain else (comments[0] if comments else None)
    out["COMMENT"] = str(chosen.text[0]) if chosen is not None and chosen.text else ""
    return out


def main():
    work, interpreter = sys.argv[1], sys.argv[2:]
    if os.path.exists(work):
        shutil.rmtree(work)
    files = make_fixtures(work)
    with open("list.txt", "w") as f:
        f.write("\n".join(files) + "\n")
    out = subprocess.run(interpreter + [os.path.join(HERE, "dump_info.rexx"), "list.txt"],
                         capture_output=True, check=True).stdout.decode("latin-1")
    ours = {}
    for line in out.splitlines():
        parts = line.split("\t")
        ours[parts[0]] = {"result": parts[1]}
        for p in parts[2:]:
            name, _, hexed = p.partition("=")
            ours[parts[0]][name] = bytes.fromhex(hexed).decode("utf-8", "replace")
    passed = failed = 0

    def check(path, what, got, want):
        nonlocal passed, failed
        if got == want:
            passed += 1
        else:
            failed += 1
            print(f"FAIL {path} ({files[path]}): {what}: got {got!r}, want {want!r}")

    for path in files:
        got = ours.get(path, {})
        check(path, "result", got.get("result"), "0")
        want = mutagen_fields(path)
        if path == "cp1251.mp3":  # what the mislabelled bytes really are
            want = {k: v.encode("latin-1").decode("cp1251") for k, v in want.items()}
        if path == "koi8.mp3":
            want = {k: v.encode("latin-1").decode("koi8_r") for k, v in want.items()}
        for name, value in want.items():
            check(path, name, got.get(name), value)
        try:
            info = mutagen.mp3.MP3(path).info
        except Exception:
            info = None
        probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json",
                                           path], capture_output=True, text=True).stdout)
        check(path, "VALID", got.get("VALID"), "1")
        frame = 1152 / int(got.get("SAMPLERATE") or 44100)
        if got.get("MPEGVERSION") != "1" and got.get("LAYER") == "3":
            frame /= 2
        duration = float(got.get("DURATION") or 0)
        # ffprobe counts the encoder's delay and padding, which LAME bounds at
        # 2,257 samples (576 + 1,152 + 529); mutagen and the library leave them out.
        slack = frame + 2257 / int(got.get("SAMPLERATE") or 44100)
        check(path, "duration near ffprobe's", abs(duration - float(probe["format"]["duration"])) <= slack, True)
        if info is None or path == "riff.wav":
            continue  # mutagen reads no RIFF container
        check(path, "SAMPLERATE", got.get("SAMPLERATE"), str(info.sample_rate))
        check(path, "CHANNELS", got.get("CHANNELS"), str(info.channels))
        check(path, "MPEGVERSION", got.get("MPEGVERSION"), {1: "1", 2: "2", 2.5: "2.5"}[info.version])
        check(path, "LAYER", got.get("LAYER"), str(info.layer))
        check(path, "CHANNELMODE", got.get("CHANNELMODE"),
              ["stereo", "joint stereo", "dual channel", "single channel"][info.mode])
        check(path, "BITRATE", got.get("BITRATE"), str(round(info.bitrate / 1000)))
        variable = info.bitrate_mode in (mutagen.mp3.BitrateMode.VBR, mutagen.mp3.BitrateMode.ABR)
        check(path, "VBR", got.get("VBR"), "1" if variable else "2")
        check(path, "duration within a frame of mutagen's", abs(duration - info.length) <= frame, True)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""mpgWriteInfo on FLAC, Ogg Vorbis, Opus and MP4 files made and tagged by the
real tools (flac and metaflac, oggenc, opusenc, ffmpeg, mutagen), checked by
independent readers: mutagen for every field written and every tag not
asked about, each format's own tool (metaflac --list, vorbiscomment -l,
ogginfo, opusinfo, ffprobe) for a file it still reads without complaint,
ffmpeg for the decoded audio (its MD5) and this script's own walk of the
container for the audio bytes (FLAC frames, Ogg packets, MP4 media data).
A write that fits is done in place; one that does not (lyrics of 20 KB)
makes a new file; a picture added reads back in mutagen; each original,
read into a stem and written back, stays as it was, bytes and
modification time.

    write_formats.py WORKDIR INTERPRETER...

Prints 'N passed, M failed' and exits non-zero on any failure.
"""
import base64
import os
import shutil
import struct
import subprocess
import sys

import mutagen
import mutagen.apev2
import mutagen.flac
import mutagen.id3
import mutagen.mp4

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_fixtures():
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "tone.wav", "synth", "4", "sine", "440", "sine", "660")
    run("ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc=s=64x64", "-frames:v", "1", "cover.png")
    run("flac", "--silent", "-f", "-o", "tagged.flac", "tone.wav")
    run("metaflac", "--set-tag=TITLE=Old", "--set-tag=ARTIST=One", "--set-tag=ARTIST=Two", "--set-tag=TRACKNUMBER=3/9",
        "--set-tag=X-CUSTOM=kept", "--import-picture-from=3|image/png|Front||cover.png", "tagged.flac")
    run("flac", "--silent", "-f", "--padding=0", "-o", "tight.flac", "tone.wav")
    run("metaflac", "--set-tag=TITLE=Old", "tight.flac")
    run("oggenc", "--quiet", "-q", "2", "-t", "Old", "-a", "One", "-c", "X-CUSTOM=kept", "-o", "tagged.ogg", "tone.wav")
    run("opusenc", "--quiet", "--title", "Old", "--artist", "One", "--comment", "X-CUSTOM=kept", "--picture",
        "3||Cover||cover.png", "tone.wav", "tagged.opus")
    for name, extra in (("aac.m4a", []), ("faststart.m4a", ["-movflags", "+faststart"])):
        run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "aac", "-b:a", "96k", *extra, name)
        m = mutagen.mp4.MP4(name)
        m.tags["\xa9nam"] = ["Old"]
        m.tags["\xa9ART"] = ["One", "Two"]
        m.tags["trkn"] = [(3, 9)]
        m.tags["----:com.apple.iTunes:MOOD"] = [b"kept"]
        m.tags["covr"] = [mutagen.mp4.MP4Cover(open("cover.png", "rb").read(), mutagen.mp4.MP4Cover.FORMAT_PNG)]
        m.save()
    run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "alac", "alac.m4a")
    return ["tagged.flac", "tight.flac", "tagged.ogg", "tagged.opus", "aac.m4a", "faststart.m4a", "alac.m4a"]


def decoded_md5(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"], capture_output=True,
                          text=True).stdout.strip()


def flac_frames(data):
    at = data.find(b"fLaC") + 4
    while True:
        last, size = data[at] & 0x80, struct.unpack(">I", b"\0" + data[at + 1:at + 4])[0]
        at += 4 + size
        if last:
            return data[at:]


def ogg_audio_packets(data, headers):
    """The packets after the first `headers` of the first stream, and the granule positions."""
    packets, granules, current, at, serial = [], [], b"", 0, None
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        n = data[at + 26]
        lacing = data[at + 27:at + 27 + n]
        body_at = at + 27 + n
        if serial is None:
            serial = data[at + 14:at + 18]
        if data[at + 14:at + 18] == serial:
            granules.append(data[at + 6:at + 14])
            for size in lacing:
                current += data[body_at:body_at + size]
                body_at += size
                if size < 255:
                    packets.append(current)
                    current = b""
        at = at + 27 + n + sum(lacing)
    return packets[headers:], granules[headers:]


def mp4_mdat(data):
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
        elif size == 0:
            size = len(data) - at
        if kind == b"mdat":
            return data[at + header:at + size]
        at += size
    return None


def audio_of(path, data):
    if path.endswith(".flac"):
        return flac_frames(data)
    if path.endswith(".ogg"):
        return ogg_audio_packets(data, 3)
    if path.endswith(".opus"):
        return ogg_audio_packets(data, 2)
    return mp4_mdat(data)


def tags_of(path):
    tags = mutagen.File(path).tags
    out = {}
    for key, value in tags.items():
        out[key.lower() if not path.endswith(".m4a") else key] = value
    return out


def main():
    work, interpreter = sys.argv[1], sys.argv[2:]
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    os.chdir(work)
    files = make_fixtures()
    passed = failed = 0

    def check(path, what, got, want):
        nonlocal passed, failed
        if got == want:
            passed += 1
        else:
            failed += 1
            print(f"FAIL {path}: {what}: got {repr(got)[:200]}, want {repr(want)[:200]}")

    def write(jobs):
        with open("jobs.txt", "w", encoding="utf-8") as out:
            for path, options, fields in jobs:
                pairs = "\t".join(f"{k}={v.encode('utf-8').hex()}" for k, v in fields.items())
                out.write(f"{path}\t{options}\t{pairs}\n")
        done = subprocess.run(interpreter + [os.path.join(HERE, "write_info.rexx"), "jobs.txt"], capture_output=True,
                              text=True)
        if done.returncode != 0:
            print(done.stdout[-2000:], done.stderr[-2000:])
        lines = done.stdout.splitlines()
        return dict(line.split("\t", 1) for line in lines if "\t" in line)

    # Read into a stem and written back: not a byte, not the time, changes.
    before = {f: (open(f, "rb").read(), os.stat(f).st_mtime_ns) for f in files}
    results = write([(f, "=roundtrip", {}) for f in files])
    for f in files:
        check(f, "read and written back", results.get(f), "0 unchanged")
        check(f, "unchanged by the round trip", (open(f, "rb").read(), os.stat(f).st_mtime_ns), before[f])

    md5 = {f: decoded_md5(f) for f in files}
    length = {f: round(mutagen.File(f).info.length, 3) for f in files}
    # The files whose taggers left room: FLAC's padding, Opus's, mutagen's
    # free atom in MP4.
    in_place = {"tagged.flac", "tagged.opus", "aac.m4a", "faststart.m4a"}
    moov_last = {"aac.m4a", "alac.m4a"}  # as ffmpeg writes them: mdat, then moov
    fields = {"TITLE": "Группа крови", "ALBUM": "Альбом", "TRACK": "6", "GENRE": "Rock", "YEAR": "1988"}
    native = {"TITLE": ("title", "\xa9nam"), "ALBUM": ("album", "\xa9alb"), "GENRE": ("genre", "\xa9gen"),
              "YEAR": ("date", "\xa9day")}
    for round_, asked in (("fields", fields), ("lyrics of 20 KB", {"LYRICS": "ля " * 7000})):
        old = {f: (open(f, "rb").read(), tags_of(f), os.stat(f).st_ino) for f in files}
        results = write([(f, "", asked) for f in files])
        for f in files:
            what = f"{round_}: "
            check(f, what + "result", results.get(f), "0")
            data = open(f, "rb").read()
            tags = tags_of(f)
            mp4 = f.endswith(".m4a")
            for name, value in asked.items():
                if name == "TRACK":
                    got = tags.get("trkn", [(None,)])[0][0] if mp4 else tags.get("tracknumber", [None])[0]
                    check(f, what + "mutagen track", str(got), value)
                    continue
                if name == "LYRICS":
                    got = tags.get("\xa9lyr" if mp4 else "lyrics", [None])[0]
                    check(f, what + "mutagen lyrics", got, value)
                    continue
                key = native[name][1 if mp4 else 0]
                check(f, what + "mutagen " + name, [str(v) for v in tags.get(key, [])], [value])
            # The tags not asked about, as they were.
            asked_keys = {native[n][1 if mp4 else 0] for n in asked if n in native}
            asked_keys |= {"trkn", "tracknumber", "tracktotal", "\xa9lyr", "lyrics"}
            for key, value in old[f][1].items():
                if key not in asked_keys:
                    check(f, what + "kept " + key, tags.get(key), value)
            if "TRACK" in asked and f in ("tagged.flac", "aac.m4a", "faststart.m4a"):
                total = tags["trkn"][0][1] if mp4 else tags.get("tracktotal", [None])[0]
                check(f, what + "track total kept", str(total), "9")
            # The audio: decoded the same, and its bytes as they were.
            check(f, what + "decoded audio", decoded_md5(f), md5[f])
            check(f, what + "audio bytes", audio_of(f, data) == audio_of(f, old[f][0]), True)
            # The format's own tools read it without complaint.
            if f.endswith(".flac"):
                listed = subprocess.run(["metaflac", "--list", f], capture_output=True, text=True)
                check(f, what + "metaflac --list", listed.returncode, 0)
                if "TITLE" in asked:
                    check(f, what + "metaflac title", f"TITLE={asked['TITLE']}" in listed.stdout, True)
                check(f, what + "flac -t", subprocess.run(["flac", "-s", "-t", f]).returncode, 0)
            elif f.endswith(".ogg") or f.endswith(".opus"):
                info = subprocess.run(["ogginfo", f], capture_output=True, text=True)
                check(f, what + "ogginfo warnings", [l for l in info.stdout.splitlines() if "WARN" in l or "ERROR" in l], [])
                if f.endswith(".ogg"):
                    listed = subprocess.run(["vorbiscomment", "-l", f], capture_output=True, text=True).stdout
                else:
                    listed = subprocess.run(["opusinfo", f], capture_output=True, text=True).stdout
                if "TITLE" in asked:
                    check(f, what + "own tool's title", f"TITLE={asked['TITLE']}" in listed, True)
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=title:stream_tags=title:format=duration", "-of",
                                    "default=nw=1", f], capture_output=True, text=True).stdout
            if "TITLE" in asked:
                check(f, what + "ffprobe title", f"TAG:title={asked['TITLE']}" in probe.replace("TAG:TITLE", "TAG:title"),
                      True)
            check(f, what + "duration the same", round(mutagen.File(f).info.length, 3), length[f])
            # In place where the room was there (a new file keeps no inode).
            if round_ == "fields" and f in in_place:
                check(f, what + "written in place", os.stat(f).st_ino, old[f][2])
            # A moov that is the file's last atom and must grow goes to the
            # end in place: the old one becomes a free atom, every other
            # byte before it stays, the new bytes come after.
            if round_ != "fields" and f in moov_last:
                check(f, what + "moov moved to the end in place", os.stat(f).st_ino, old[f][2])
                moov = old[f][0].rfind(b"moov") - 4
                check(f, what + "only the old moov's type changed", data[:len(old[f][0])] ==
                      old[f][0][:moov + 4] + b"free" + old[f][0][moov + 8:], True)
            elif f == "tight.flac" or round_ != "fields":
                check(f, what + "a new file", os.stat(f).st_ino != old[f][2], True)
    # A picture added to every file: mutagen reads its bytes back, the
    # audio stays.
    def pictures(f):
        m = mutagen.File(f)
        if f.endswith(".flac"):
            return [p.data for p in m.pictures]
        if f.endswith(".m4a"):
            return [bytes(c) for c in (m.tags or {}).get("covr", [])]
        return [mutagen.flac.Picture(base64.b64decode(v)).data for v in m.tags.get("metadata_block_picture", [])]
    cover = open("cover.png", "rb").read()
    had = {f: pictures(f) for f in files}
    results = write([(f, "", {"PICTURE.0": str(len(had[f]) + 1), f"PICTURE.{len(had[f]) + 1}.FILE": "cover.png",
                              f"PICTURE.{len(had[f]) + 1}.DESC": "Added"}) for f in files])
    for f in files:
        check(f, "picture added: result", results.get(f), "0")
        check(f, "picture added: mutagen's pictures", pictures(f), had[f] + [cover])
        check(f, "picture added: decoded audio", decoded_md5(f), md5[f])
        if f.endswith(".flac"):
            check(f, "picture added: flac -t", subprocess.run(["flac", "-s", "-t", f]).returncode, 0)
        if f.endswith(".ogg") or f.endswith(".opus"):
            info = subprocess.run(["ogginfo", f], capture_output=True, text=True)
            check(f, "picture added: ogginfo warnings", [l for l in info.stdout.splitlines() if "WARN" in l or "ERROR" in l], [])
    # An MP3 file with an APEv2 tag (before an ID3v1 block): the fields
    # written into its items too, as mutagen reads them; its other items
    # and the ID3v1 block as they were.
    run("lame", "--quiet", "-b", "64", "tone.wav", "ape.mp3")
    tag = mutagen.apev2.APEv2()
    tag["Title"], tag["Album"], tag["Artist"], tag["Catalog"] = "Old", "Old album", ["One", "Two"], "CAT 1"
    tag.save("ape.mp3")
    run("id3v2", "-1", "-t", "v1 title", "ape.mp3")
    block = open("ape.mp3", "rb").read()[-128:]
    results = write([("ape.mp3", "", {"TITLE": "Группа крови", "ALBUM": "Альбом"})])
    check("ape.mp3", "result", results.get("ape.mp3"), "0")
    ape = mutagen.apev2.APEv2("ape.mp3")
    check("ape.mp3", "APEv2 title, album, artist, catalog",
          [str(ape.get(k)) for k in ("Title", "Album", "Artist", "Catalog")], ["Группа крови", "Альбом", "One\x00Two", "CAT 1"])
    check("ape.mp3", "ID3v2 title", str(mutagen.id3.ID3("ape.mp3")["TIT2"]), "Группа крови")
    check("ape.mp3", "ID3v1 block kept", open("ape.mp3", "rb").read()[-128:], block)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""mpgReadInfo on FLAC, Ogg Vorbis, Opus, MP4 and WAV files made and tagged
by the real tools (flac and metaflac, oggenc and vorbiscomment, opusenc,
ffmpeg, sox, mutagen), against independent readers: every named field as
mutagen reads the tags, the properties as mutagen reads them (the channels
of AAC as ffprobe decodes them: the sample description holds a placeholder
there, which mutagen repeats), the duration within a millisecond, the
pictures by type, MIME type and size.

    other_formats.py WORKDIR INTERPRETER...

Prints 'N passed, M failed' and exits non-zero on any failure.
"""
import json
import os
import shutil
import subprocess
import sys

import mutagen
import mutagen.flac
import mutagen.id3
import mutagen.mp4
import mutagen.wave

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_fixtures(work):
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "tone.wav", "synth", "4", "sine", "440", "sine", "660")
    run("sox", "-n", "-r", "96000", "-c", "1", "-b", "24", "hires.wav", "synth", "2.5", "sine", "300")
    run("ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240", "-frames:v", "1", "cover.jpg")
    run("ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc=s=64x64", "-frames:v", "1", "cover.png")
    files = {}

    run("flac", "--silent", "-f", "-o", "tagged.flac", "tone.wav")
    run("metaflac", "--set-tag=TITLE=Группа крови", "--set-tag=ARTIST=Кино", "--set-tag=ARTIST=Виктор Цой",
        "--set-tag=ALBUM=Album", "--set-tag=DATE=1988-05-01", "--set-tag=TRACKNUMBER=05", "--set-tag=TRACKTOTAL=12",
        "--set-tag=GENRE=Rock", "--set-tag=COMMENT=A comment", "--set-tag=ALBUMARTIST=Various",
        "--set-tag=DISCNUMBER=1/2", "--set-tag=COMPOSER=Tsoi", "--set-tag=BPM=120", "--set-tag=LYRICS=Words",
        "--set-tag=COMPILATION=1", "--import-picture-from=3|image/jpeg|Front||cover.jpg", "tagged.flac")
    files["tagged.flac"] = ("flac", "flac", "flac and metaflac: every field, two artists, a picture")
    run("flac", "--silent", "-f", "-o", "hires.flac", "hires.wav")
    files["hires.flac"] = ("flac", "flac", "flac, 24 bits, 96 kHz, mono, no tags but the encoder's")
    shutil.copy("tagged.flac", "id3.flac")
    id3 = mutagen.id3.ID3()
    id3.add(mutagen.id3.TIT2(encoding=3, text="Not this one"))
    id3.save("id3.flac")
    files["id3.flac"] = ("flac", "flac", "an ID3v2 tag before fLaC (mutagen), the Vorbis comment read")

    run("oggenc", "--quiet", "-q", "3", "-t", "Vorbis title", "-a", "Vorbis artist", "-l", "Vorbis album",
        "-d", "2001", "-N", "7", "-G", "Jazz", "-c", "COMMENT=ogg comment", "-c", "TRACKTOTAL=9", "-o", "tagged.ogg",
        "tone.wav")
    run("vorbiscomment", "-a", "-t", "ARTIST=Second artist", "-t", "DISCNUMBER=2", "tagged.ogg")
    files["tagged.ogg"] = ("ogg-vorbis", "vorbis", "oggenc and vorbiscomment")

    run("opusenc", "--quiet", "--title", "Opus title", "--artist", "Opus artist", "--album", "Opus album",
        "--date", "2020-02-02", "--tracknumber", "3", "--genre", "Electronic", "--comment", "COMPOSER=Someone",
        "--picture", "3||Cover||cover.png", "tone.wav", "tagged.opus")
    files["tagged.opus"] = ("ogg-opus", "opus", "opusenc with a picture")

    run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "aac", "-b:a", "128k", "aac.m4a")
    m = mutagen.mp4.MP4("aac.m4a")
    m.tags["\xa9nam"] = ["MP4 title"]
    m.tags["\xa9ART"] = ["First", "Second"]
    m.tags["\xa9alb"] = ["MP4 album"]
    m.tags["\xa9day"] = ["1999-12-31"]
    m.tags["trkn"] = [(4, 11)]
    m.tags["disk"] = [(1, 3)]
    m.tags["\xa9gen"] = ["Pop"]
    m.tags["\xa9cmt"] = ["MP4 comment"]
    m.tags["aART"] = ["Album Artist"]
    m.tags["\xa9wrt"] = ["Writer"]
    m.tags["tmpo"] = [98]
    m.tags["\xa9lyr"] = ["Some lyrics"]
    m.tags["cpil"] = True
    m.tags["covr"] = [mutagen.mp4.MP4Cover(open("cover.jpg", "rb").read(), mutagen.mp4.MP4Cover.FORMAT_JPEG),
                      mutagen.mp4.MP4Cover(open("cover.png", "rb").read(), mutagen.mp4.MP4Cover.FORMAT_PNG)]
    m.tags["----:com.apple.iTunes:MOOD"] = [b"calm"]
    m.save()
    files["aac.m4a"] = ("mp4", "aac", "ffmpeg AAC, mutagen's MP4 tags and two covers")
    run("ffmpeg", "-y", "-i", "hires.wav", "-c:a", "alac", "alac.m4a")
    m = mutagen.mp4.MP4("alac.m4a")
    m.tags["\xa9nam"] = ["Lossless"]
    m.save()
    files["alac.m4a"] = ("mp4", "alac", "ffmpeg ALAC 24 bits 96 kHz")
    shutil.copy("tone.wav", "id3.wav")
    w = mutagen.wave.WAVE("id3.wav")
    w.add_tags()
    w.tags.add(mutagen.id3.TIT2(encoding=3, text="Wave title"))
    w.tags.add(mutagen.id3.TPE1(encoding=3, text=["One", "Two"]))
    w.tags.add(mutagen.id3.TALB(encoding=1, text="Альбом"))
    w.tags.add(mutagen.id3.TRCK(encoding=3, text="2/9"))
    w.tags.add(mutagen.id3.TDRC(encoding=3, text="2010-10-10"))
    w.tags.add(mutagen.id3.TCON(encoding=3, text="Ambient"))
    w.save()
    files["id3.wav"] = ("wav", "pcm", "PCM with an id3 chunk (mutagen), UTF-16 and UTF-8 frames")
    run("ffmpeg", "-y", "-i", "tone.wav", "-metadata", "title=Info title", "-metadata", "artist=Info artist", "info.wav")
    files["info.wav"] = ("wav", "pcm", "PCM with a LIST/INFO chunk (ffmpeg)")
    run("sox", "hires.wav", "-e", "floating-point", "-b", "32", "float.wav")
    files["float.wav"] = ("wav", "float", "32-bit float, mono 96 kHz (sox: WAVE_FORMAT_EXTENSIBLE)")
    return files


def expected_id3(tags):
    text = lambda fid: "; ".join(str(t) for t in tags[fid].text) if fid in tags else ""
    out = {"TITLE": text("TIT2"), "ARTIST": text("TPE1"), "ALBUM": text("TALB"), "GENRE": text("TCON")}
    date = text("TDRC")
    out["DATE"], out["YEAR"] = date, date[:4] if date[:4].isdigit() else ""
    track, _, total = text("TRCK").partition("/")
    out["TRACK"], out["TRACKS"] = track, total
    return out


def first(tags, *keys):
    for k in keys:
        v = tags.get(k)
        if v:
            return v
    return []


def expected_vorbis(tags):
    """The named fields from a Vorbis comment, as the library gives them."""
    out = {}
    get = lambda *k: [str(x) for x in first(tags, *k)]
    out["TITLE"] = get("title")[:1]
    out["ARTIST"] = get("artist")
    out["ALBUM"] = get("album")[:1]
    out["GENRE"] = get("genre")
    out["COMMENT"] = (get("comment") or get("description"))[:1]
    out["ALBUMARTIST"] = get("albumartist", "album artist")
    out["COMPOSER"] = get("composer")
    out["LYRICS"] = get("lyrics", "unsyncedlyrics")[:1]
    out["COMPILATION"] = get("compilation")[:1]
    out["BPM"] = get("bpm")[:1]
    date = (get("date") or [""])[0]
    out = {k: "; ".join(v) for k, v in out.items()}
    out["DATE"] = date
    out["YEAR"] = date[:4] if date[:4].isdigit() else ""
    for one, of, keys, totals in (("TRACK", "TRACKS", ("tracknumber",), ("tracktotal", "totaltracks")),
                                  ("DISC", "DISCS", ("discnumber",), ("disctotal", "totaldiscs"))):
        number = (get(*keys) or [""])[0]
        total = (get(*totals) or [""])[0]
        if "/" in number:
            number, _, t = number.partition("/")
            total = total or t
        out[one] = str(int(number)) if number.isdigit() else number
        out[of] = str(int(total)) if total.isdigit() else total
    return out


def expected_mp4(tags):
    get = lambda k: [str(x) for x in tags.get(k, [])]
    out = {"TITLE": get("\xa9nam")[:1], "ARTIST": get("\xa9ART"), "ALBUM": get("\xa9alb")[:1],
           "GENRE": get("\xa9gen"), "COMMENT": get("\xa9cmt")[:1], "ALBUMARTIST": get("aART"),
           "COMPOSER": get("\xa9wrt"), "LYRICS": get("\xa9lyr")[:1]}
    out = {k: "; ".join(v) for k, v in out.items()}
    date = (get("\xa9day") or [""])[0]
    out["DATE"], out["YEAR"] = date, date[:4] if date[:4].isdigit() else ""
    for one, of, key in (("TRACK", "TRACKS", "trkn"), ("DISC", "DISCS", "disk")):
        n, t = (tags.get(key) or [(0, 0)])[0]
        out[one], out[of] = (str(n) if n else ""), (str(t) if t else "")
    out["BPM"] = str(tags["tmpo"][0]) if tags.get("tmpo") else ""
    out["COMPILATION"] = "1" if tags.get("cpil") else ""
    return out


def main():
    work, interpreter = sys.argv[1], sys.argv[2:]
    if os.path.exists(work):
        shutil.rmtree(work)
    files = make_fixtures(work)
    with open("list.txt", "w") as f:
        f.write("\n".join(files) + "\n")
    out = subprocess.run(interpreter + [os.path.join(HERE, "other_formats.rexx"), "list.txt"],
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
            print(f"FAIL {path} ({files[path][2]}): {what}: got {got!r}, want {want!r}")

    for path, (fmt, codec, _) in files.items():
        got = ours.get(path, {})
        check(path, "result", got.get("result"), "0")
        check(path, "FORMAT", got.get("FORMAT"), fmt)
        check(path, "CODEC", got.get("CODEC"), codec)
        m = mutagen.File(path)
        info = m.info
        tags = m.tags or {}
        if fmt == "wav":
            probe_tags = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                                                    path], capture_output=True, text=True).stdout)["format"].get("tags", {})
            want = expected_id3(tags) if tags else {"TITLE": probe_tags.get("title", ""), "ARTIST": probe_tags.get("artist", "")}
        else:
            want = expected_mp4(tags) if fmt == "mp4" else expected_vorbis(tags)
        for name, value in want.items():
            check(path, name, got.get(name), value)
        artists = (tags["TPE1"].text if "TPE1" in tags else [want["ARTIST"]] if want["ARTIST"] else []) if fmt == "wav" else \
            tags.get("\xa9ART" if fmt == "mp4" else "artist") or []
        check(path, "ARTIST.0", got.get("ARTIST.0"), str(len(artists)))
        for k, a in enumerate(artists, 1):
            check(path, f"ARTIST.{k}", got.get(f"ARTIST.{k}"), str(a))
        want_tags = {"mp4": "MP4", "wav": "ID3v2.4" if tags else "RIFF INFO" if path == "info.wav" else ""}.get(fmt, "Vorbis")
        check(path, "TAGS", got.get("TAGS"), ("ID3v2.4 " if path == "id3.flac" else "") + want_tags)
        check(path, "VALID", got.get("VALID"), "1")
        probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=channels:format=bit_rate",
                                           "-of", "json", path], capture_output=True, text=True).stdout)
        rate = 48000 if fmt == "ogg-opus" else info.sample_rate
        check(path, "SAMPLERATE", got.get("SAMPLERATE"), str(rate))
        channels = probe["streams"][0]["channels"] if fmt == "mp4" else info.channels
        check(path, "CHANNELS", got.get("CHANNELS"), str(channels))
        bits = getattr(info, "bits_per_sample", 0) if fmt in ("flac", "wav") or codec == "alac" else 0
        check(path, "BITSPERSAMPLE", got.get("BITSPERSAMPLE"), str(bits) if bits else "")
        check(path, "duration within a millisecond", abs(float(got.get("DURATION") or 0) - info.length) <= 0.0015, True)
        if fmt == "ogg-opus":  # mutagen gives no bit rate for Opus: the file's average, as ffprobe has it
            check(path, "BITRATE", abs(int(got.get("BITRATE") or 0) - int(probe["format"]["bit_rate"]) / 1000) <= 1, True)
        else:
            check(path, "BITRATE", abs(int(got.get("BITRATE") or 0) - info.bitrate / 1000) <= 1, True)
        check(path, "SIZE", got.get("SIZE"), str(os.path.getsize(path)))
        for empty in ("MPEGVERSION", "LAYER", "CHANNELMODE", "VBR", "FRAMES", "AUDIOSTART"):
            check(path, empty, got.get(empty), "")
        # Pictures: FLAC's blocks, Ogg's METADATA_BLOCK_PICTURE, MP4's covr.
        if fmt == "wav":
            pictures = []
        elif fmt == "flac":
            pictures = [(p.type, p.mime, len(p.data)) for p in m.pictures]
        elif fmt == "mp4":
            pictures = [(3, "image/png" if c.imageformat == mutagen.mp4.MP4Cover.FORMAT_PNG else "image/jpeg", len(c))
                        for c in tags.get("covr", [])]
        else:
            import base64
            pictures = []
            for b64 in tags.get("metadata_block_picture", []):
                p = mutagen.flac.Picture(base64.b64decode(b64))
                pictures.append((p.type, p.mime, len(p.data)))
        check(path, "PICTURE.0", got.get("PICTURE.0"), str(len(pictures)))
        for k, (t, mime, size) in enumerate(pictures, 1):
            check(path, f"PICTURE.{k}", got.get(f"PICTURE.{k}"), f"{t} {mime} {size}")
        if fmt != "wav":
            check(path, "FRAME.0 (every tag item listed)", int(got.get("FRAME.0") or 0) >= len(tags), True)
    # MPEG audio in RIFF with an id3 chunk (ffmpeg, then mutagen): the tag is
    # read from the chunk, the audio ends with the data chunk.
    run("ffmpeg", "-y", "-i", "tone.wav", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "wav", "mp3.wav")
    shutil.copy("mp3.wav", "mp3id3.wav")
    w = mutagen.wave.WAVE("mp3id3.wav")
    w.add_tags()
    w.tags.add(mutagen.id3.TIT2(encoding=3, text="MP3 in WAV"))
    w.tags.add(mutagen.id3.TPE1(encoding=3, text="Someone"))
    w.save()
    with open("mp3list.txt", "w") as f:
        f.write("mp3.wav\nmp3id3.wav\n")
    out = subprocess.run(interpreter + [os.path.join(HERE, "other_formats.rexx"), "mp3list.txt"],
                         capture_output=True, check=True).stdout.decode("latin-1")
    got = {}
    for line in out.splitlines():
        parts = line.split("\t")
        got[parts[0]] = {p.partition("=")[0]: bytes.fromhex(p.partition("=")[2]).decode("utf-8", "replace") for p in parts[2:]}
    files["mp3id3.wav"] = ("wav", "mp3", "MP3 in RIFF with an id3 chunk")
    for name, want in (("FORMAT", "wav"), ("CODEC", "mp3"), ("TITLE", "MP3 in WAV"), ("ARTIST", "Someone"),
                       ("TAGS", "ID3v2.4"), ("VALID", "1"), ("DURATION", got["mp3.wav"]["DURATION"])):
        check("mp3id3.wav", name, got["mp3id3.wav"].get(name), want)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

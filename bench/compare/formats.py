#!/usr/bin/env python3
"""Reading FLAC, Ogg Vorbis, Opus and M4A files per file, beside TagLib's
FileRef with audio properties and mutagen: the slope between 500 and 2,000
copies of a file made by the format's own encoder (4 s of sound, tags as
taggers write them, a 30 KB cover), medians of interleaved rounds.

    python3 bench/compare/formats.py BUILD [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make(work):
    import mutagen.flac
    import mutagen.mp4
    import mutagen.oggvorbis
    import base64
    os.chdir(work)
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "t.wav", "synth", "4", "sine", "440")
    run("ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc=s=300x300", "-frames:v", "1", "-q:v", "8", "cover.jpg")
    tags = ["--title", "Title", "--artist", "Artist", "--album", "Album", "--date", "2001", "--genre", "Rock"]
    run("flac", "--silent", "-o", "a.flac", "t.wav")
    run("metaflac", "--set-tag=TITLE=Title", "--set-tag=ARTIST=Artist", "--set-tag=ALBUM=Album",
        "--set-tag=TRACKNUMBER=3", "--set-tag=DATE=2001", "--import-picture-from=3||Cover||cover.jpg", "a.flac")
    run("oggenc", "--quiet", "-t", "Title", "-a", "Artist", "-l", "Album", "-N", "3", "-d", "2001", "-o", "a.ogg", "t.wav")
    picture = mutagen.flac.Picture()
    picture.type, picture.mime, picture.data = 3, "image/jpeg", open("cover.jpg", "rb").read()
    v = mutagen.oggvorbis.OggVorbis("a.ogg")
    v["metadata_block_picture"] = [base64.b64encode(picture.write()).decode()]
    v.save()
    run("opusenc", "--quiet", *tags, "--picture", "3||Cover||cover.jpg", "t.wav", "a.opus")
    run("ffmpeg", "-y", "-i", "t.wav", "-c:a", "aac", "-b:a", "128k", "a.m4a")
    m = mutagen.mp4.MP4("a.m4a")
    m.tags["\xa9nam"], m.tags["\xa9ART"], m.tags["\xa9alb"] = ["Title"], ["Artist"], ["Album"]
    m.tags["trkn"], m.tags["\xa9day"] = [(3, 12)], ["2001"]
    m.tags["covr"] = [mutagen.mp4.MP4Cover(open("cover.jpg", "rb").read(), mutagen.mp4.MP4Cover.FORMAT_JPEG)]
    m.save()
    for ext in ("flac", "ogg", "opus", "m4a"):
        for n in (500, 2000):
            folder = os.path.join(work, ext + str(n))
            os.makedirs(folder)
            for i in range(n):
                shutil.copyfile("a." + ext, os.path.join(folder, "t%05d.%s" % (i, ext)))


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    env = dict(os.environ, LD_LIBRARY_PATH=build)
    bench = os.path.join(build, "bench")
    with tempfile.TemporaryDirectory() as work:
        make(work)
        readers = {"sonotag (Regina)": lambda d, n, e: ["regina", os.path.join(HERE, "read_format.rexx"), d, "0", str(n), e],
                   "TagLib": lambda d, n, e: [os.path.join(bench, "taglib_info"), d, "0", str(n), e],
                   "mutagen": lambda d, n, e: ["/usr/bin/python3", os.path.join(HERE, "mutagen_formats.py"), d, "0", str(n), e]}
        times = {}
        for r in range(rounds):
            for ext in ("flac", "ogg", "opus", "m4a"):
                for name, cmd in (readers.items() if r % 2 == 0 else reversed(list(readers.items()))):
                    for n in (500, 2000):
                        start = time.perf_counter()
                        subprocess.run(cmd(os.path.join(work, ext + str(n)), n, ext), env=env, check=True,
                                       stdout=subprocess.DEVNULL)
                        times.setdefault((ext, name, n), []).append(time.perf_counter() - start)
    print("| format | sonotag from Regina (us/file) | TagLib (us/file) | mutagen (us/file) | TagLib / sonotag |")
    print("|---|---|---|---|---|")
    for ext in ("flac", "ogg", "opus", "m4a"):
        slope = {name: (statistics.median(times[(ext, name, 2000)]) - statistics.median(times[(ext, name, 500)])) / 1500 * 1e6
                 for name in readers}
        print(f"| {ext} | {slope['sonotag (Regina)']:.1f} | {slope['TagLib']:.1f} | {slope['mutagen']:.1f} | "
              f"{slope['TagLib'] / slope['sonotag (Regina)']:.1f} |")


if __name__ == "__main__":
    main()

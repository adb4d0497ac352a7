#!/usr/bin/env python3
"""Retagging per file when the tag must grow and when it fits, beside TagLib
and mutagen making the same edit: MP3 (ID3v2 without padding, or with
1,024 bytes), FLAC (no padding block, or flac's), Ogg Vorbis (no room, ever)
and M4A (no free atom, or mutagen's), each made by the format's own
encoder, 4 s of sound and a 30 KB cover. sonotag runs with its default
promise (a new file flushed before its rename, the folder after it) and
with sync=0 (the folder not flushed). Every run gets fresh copies, made
before the clock starts, so that no tool finds room an earlier run left;
per-file costs are the slope between 200 and 800 copies, medians of
interleaved rounds.

    python3 bench/compare/write_grow.py BUILD [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import formats  # noqa: E402  (the same encoders and cover as the reading comparison)

SIZES = (200, 800)


def make(work):
    """a.mp3 a.flac a.ogg a.m4a as formats.make leaves them (with room), and
    tight.* without room."""
    import mutagen.flac
    import mutagen.id3
    import mutagen.mp4
    formats.make(work)
    os.chdir(work)
    formats.run("ffmpeg", "-y", "-loglevel", "error", "-i", "t.wav", "-c:a", "libmp3lame", "-b:a", "192k", "a.mp3")
    cover = open("cover.jpg", "rb").read()
    for name, padding in (("a.mp3", 1024), ("tight.mp3", 0)):
        if name != "a.mp3":
            shutil.copyfile("a.mp3", name)
        t = mutagen.id3.ID3()
        t.add(mutagen.id3.TIT2(encoding=3, text="Title"))
        t.add(mutagen.id3.TPE1(encoding=3, text="Artist"))
        t.add(mutagen.id3.TALB(encoding=3, text="Album"))
        t.add(mutagen.id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=cover))
        t.save(name, padding=lambda info, p=padding: p)
    shutil.copyfile("a.flac", "tight.flac")
    formats.run("metaflac", "--remove", "--block-type=PADDING", "--dont-use-padding", "tight.flac")
    shutil.copyfile("a.ogg", "tight.ogg")
    shutil.copyfile("a.m4a", "tight.m4a")
    m = mutagen.mp4.MP4("tight.m4a")
    m.save(padding=lambda info: 0)


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    env = dict(os.environ, LD_LIBRARY_PATH=build)
    bench = os.path.join(build, "bench")
    rexx = os.path.join(HERE, "write_format.rexx")
    writers = {
        "sonotag": lambda d, n, e, l: ["regina", rexx, d, str(n), e, str(l)],
        "sonotag sync=0": lambda d, n, e, l: ["regina", rexx, d, str(n), e, str(l), "sync=0"],
        "TagLib": lambda d, n, e, l: [os.path.join(bench, "taglib_write_format"), d, str(n), e, str(l)],
        "mutagen": lambda d, n, e, l: ["/usr/bin/python3", os.path.join(HERE, "mutagen_write_formats.py"), d, str(n), e,
                                       str(l)],
    }
    # (label, source file, extension, title length): 400 letters never fit
    # the room the encoders leave once the cover is there; 12 always do.
    cases = [("MP3, must grow", "tight.mp3", "mp3", 400), ("FLAC without padding, must grow", "tight.flac", "flac", 400),
             ("Ogg Vorbis, must grow (no room)", "tight.ogg", "ogg", 400),
             ("M4A without a free atom, must grow", "tight.m4a", "m4a", 400),
             ("MP3, fits its padding", "a.mp3", "mp3", 12), ("FLAC, fits its padding", "a.flac", "flac", 12),
             ("M4A, fits its free atom", "a.m4a", "m4a", 12)]
    times = {}
    with tempfile.TemporaryDirectory(dir=os.environ.get("SNT_BENCH_DIR")) as work:
        make(work)
        folder = os.path.join(work, "w")
        for r in range(rounds):
            for label, source, ext, length in cases:
                tools = list(writers.items())
                for name, cmd in (tools if r % 2 == 0 else reversed(tools)):
                    for n in SIZES:
                        shutil.rmtree(folder, ignore_errors=True)
                        os.makedirs(folder)
                        for i in range(n):
                            shutil.copyfile(os.path.join(work, source), os.path.join(folder, "t%05d.%s" % (i, ext)))
                        subprocess.run(["sync"], check=True)
                        start = time.perf_counter()
                        done = subprocess.run(cmd(folder, n, ext, length), env=env, check=True, capture_output=True,
                                              text=True)
                        times.setdefault((label, name, n), []).append(time.perf_counter() - start)
                        if name.startswith("sonotag") and done.stdout.strip() != "0":
                            sys.exit("%s: %s failed on %s files" % (label, name, done.stdout.strip()))
    print("| edit | sonotag (us/file) | sonotag sync=0 (us/file) | TagLib (us/file) | mutagen (us/file) | "
          "sonotag / TagLib | sync=0 / TagLib |")
    print("|---|---|---|---|---|---|---|")
    span = SIZES[1] - SIZES[0]
    for label, _, _, _ in cases:
        slope = {name: (statistics.median(times[(label, name, SIZES[1])]) - statistics.median(times[(label, name, SIZES[0])])) /
                 span * 1e6 for name in writers}
        print(f"| {label} | {slope['sonotag']:.0f} | {slope['sonotag sync=0']:.0f} | {slope['TagLib']:.0f} | "
              f"{slope['mutagen']:.0f} | {slope['sonotag'] / slope['TagLib']:.2f} | "
              f"{slope['sonotag sync=0'] / slope['TagLib']:.2f} |")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Retagging FLAC, Ogg Vorbis, Opus and M4A files per file (a new title and
artist), beside TagLib's FileRef and mutagen: the slope between 200 and 800
copies of a file made by the format's own encoder and tagged as taggers
tag them (flac's padding, opusenc's, mutagen's free atom; the Vorbis file
has none, so each tool rewrites it whole), medians of interleaved rounds.
Each round gives a title of another length, so that no tool finds the
value already there.

    python3 bench/compare/write_formats.py BUILD [ROUNDS]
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
import formats  # noqa: E402  (the same files as the reading comparison)

SIZES = (200, 800)


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    env = dict(os.environ, LD_LIBRARY_PATH=build)
    bench = os.path.join(build, "bench")
    with tempfile.TemporaryDirectory() as work:
        formats.make(work)
        writers = {"sonotag (Regina)": lambda d, n, e, l: ["regina", os.path.join(HERE, "write_format.rexx"), d, str(n), e, str(l)],
                   "TagLib": lambda d, n, e, l: [os.path.join(bench, "taglib_write_format"), d, str(n), e, str(l)],
                   "mutagen": lambda d, n, e, l: ["/usr/bin/python3", os.path.join(HERE, "mutagen_write_formats.py"), d,
                                                  str(n), e, str(l)]}
        # Each tool its own copies: what one tool leaves (a padding it takes
        # away) is not the next one's file.
        for ext in ("flac", "ogg", "opus", "m4a"):
            for n in SIZES:
                for t in range(len(writers)):
                    folder = os.path.join(work, "w%s%d-%d" % (ext, n, t))
                    os.makedirs(folder)
                    for i in range(n):
                        shutil.copyfile(os.path.join(work, "a." + ext), os.path.join(folder, "t%05d.%s" % (i, ext)))
        times = {}
        length = 10
        for r in range(rounds):
            for ext in ("flac", "ogg", "opus", "m4a"):
                tools = list(enumerate(writers.items()))
                for t, (name, cmd) in (tools if r % 2 == 0 else reversed(tools)):
                    length += 1
                    for n in SIZES:
                        start = time.perf_counter()
                        subprocess.run(cmd(os.path.join(work, "w%s%d-%d" % (ext, n, t)), n, ext, length), env=env,
                                       check=True, stdout=subprocess.DEVNULL)
                        times.setdefault((ext, name, n), []).append(time.perf_counter() - start)
    print("| format | sonotag from Regina (us/file) | TagLib (us/file) | mutagen (us/file) | TagLib / sonotag |")
    print("|---|---|---|---|---|")
    span = SIZES[1] - SIZES[0]
    for ext in ("flac", "ogg", "opus", "m4a"):
        slope = {name: (statistics.median(times[(ext, name, SIZES[1])]) - statistics.median(times[(ext, name, SIZES[0])])) /
                 span * 1e6 for name in writers}
        print(f"| {ext} | {slope['sonotag (Regina)']:.1f} | {slope['TagLib']:.1f} | {slope['mutagen']:.1f} | "
              f"{slope['TagLib'] / slope['sonotag (Regina)']:.1f} |")


if __name__ == "__main__":
    main()

"""A full listing of every field, frame and picture (mpgReadInfo with
'full') beside the plain read and beside TagLib reading its property map,
per file: the slope between 1,000 and 4,000 files, so that start-up does
not count. The files are made by lame and ffmpeg and tagged by mutagen with
what a collection holds: the fields of run.make_mp3s, then album artist,
disc, composer, a full date, BPM, lyrics, three user texts and a real JPEG
cover of about 40 KB made by ffmpeg.

    python3 bench/compare/every_field.py BUILD_DIR [--rounds N]

BUILD_DIR is a build with -DSONOTAG_BENCHMARKS=ON. Prints a table.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the file makers and the interleaved runner)

HERE = os.path.dirname(os.path.abspath(__file__))


def make_rich(folder, count, work):
    import mutagen.id3
    run.make_mp3s(folder, count)
    cover = os.path.join(work, "cover.jpg")
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=s=500x500", "-frames:v", "1",
                    "-q:v", "2", cover], check=True)
    jpeg = open(cover, "rb").read()
    for i in range(count):
        if i % 8 == 7:
            continue  # as run.make_mp3s leaves them: no tag
        path = os.path.join(folder, "t%05d.mp3" % i)
        tags = mutagen.id3.ID3(path)
        tags.add(mutagen.id3.TPE2(encoding=3, text="Various Artists"))
        tags.add(mutagen.id3.TPOS(encoding=3, text="%d/2" % (i % 2 + 1)))
        tags.add(mutagen.id3.TCOM(encoding=3, text="Composer %d" % (i % 30)))
        tags.add(mutagen.id3.TDRC(encoding=3, text="1988-05-01"))
        tags.add(mutagen.id3.TBPM(encoding=3, text="120"))
        tags.add(mutagen.id3.USLT(encoding=3, lang="eng", desc="", text="la la la\n" * 50))
        for desc, text in (("REPLAYGAIN_TRACK_GAIN", "-6.20 dB"), ("REPLAYGAIN_TRACK_PEAK", "0.988"),
                           ("MusicBrainz Album Id", "0b7c6e1a-0000-4000-8000-%012d" % i)):
            tags.add(mutagen.id3.TXXX(encoding=3, desc=desc, text=text))
        tags.add(mutagen.id3.APIC(encoding=3, mime="image/jpeg", type=3, desc="Front", data=jpeg))
        tags.save(path, v2_version=3 if i % 2 else 4, padding=lambda info: 1024)
    return len(jpeg)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=7)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    regina = shutil.which("regina")
    work = tempfile.mkdtemp(prefix="sntfields")
    env = dict(os.environ, LD_LIBRARY_PATH=build)
    many = os.path.join(work, "many")
    cover = make_rich(many, 4000, work)

    def runs(n):
        plain = [regina, os.path.join(HERE, "read_info.rexx"), many, "0", str(n)]
        return [
            ("full %d" % n, [regina, os.path.join(HERE, "read_full.rexx"), many, "0", str(n)]),
            ("plain %d" % n, plain),
            ("loop %d" % n, plain + ["none"]),
            ("taglib %d" % n, [os.path.join(bench, "taglib_properties"), many, "0", str(n)]),
        ]
    got = run.compare("every field", runs(1000) + runs(4000), args.rounds, env, work)
    slope = {k: (got[k + " 4000"][0] - got[k + " 1000"][0]) / 3000 for k in ("full", "plain", "loop", "taglib")}
    print("Files with about 20 frames and a %d-byte cover (7 in 8 tagged), per file (us):" % cover)
    print("| measure | us a file |")
    print("|---|---|")
    print("| mpgReadInfo, 'full', whole script (fields, frames, pictures looked at) | %.1f |" % (1e6 * slope["full"]))
    print("| mpgReadInfo, plain, whole script | %.1f |" % (1e6 * slope["plain"]))
    print("| the script's loop alone | %.1f |" % (1e6 * slope["loop"]))
    print("| TagLib: FileRef, property map, audio properties | %.1f |" % (1e6 * slope["taglib"]))
    print("| full listing / TagLib | %.2f |" % (slope["full"] / slope["taglib"]))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

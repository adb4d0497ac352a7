#!/usr/bin/env python3
"""mp3fix.rexx (a dry run, under Regina) beside the same work in Python with
mutagen (mp3fix_mutagen.py), on albums of 10 MP3 files made by lame and
tagged with Windows-1251 and KOI8-R bytes in Latin-1 frames. The cost per
file is the slope between 1,000 and 3,000 files (start-up does not count);
medians of interleaved rounds.

    python3 bench/compare/mp3fix_bench.py LIBDIR [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import mutagen.id3

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
ARTISTS = ["ДДТ", "Кино", "Аквариум", "Алиса", "Сплин", "Пикник", "ЧайФ", "НАУ", "Ария", "Земфира"]
TITLES = ["Осень", "Группа крови", "Город золотой", "Трасса Е-95", "Выхода нет", "Египтянин", "Аргентина",
          "Прогулки по воде", "Улица роз", "Искала"]


def corpus(folder, count, tone):
    for i in range(count):
        album = os.path.join(folder, f"album{i // 10:04d}")
        os.makedirs(album, exist_ok=True)
        path = os.path.join(album, f"{i % 10:02d}.mp3")
        shutil.copyfile(tone, path)
        codec = ("cp1251", "koi8_r")[(i // 10) % 2]
        tag = mutagen.id3.ID3()
        for frame, text in ((mutagen.id3.TPE1, ARTISTS[(i // 10) % 10]), (mutagen.id3.TIT2, TITLES[i % 10]),
                            (mutagen.id3.TALB, "Лучшие песни")):
            tag.add(frame(encoding=0, text=text.encode(codec).decode("latin-1")))
        tag.save(path, v2_version=3)


def timed(argv, env):
    start = time.perf_counter()
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    libdir = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    env = dict(os.environ, LD_LIBRARY_PATH=libdir)
    with tempfile.TemporaryDirectory() as work:
        tone = os.path.join(work, "tone.mp3")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame",
                        "-b:a", "128k", tone], check=True)
        sizes = (1000, 3000)
        for n in sizes:
            corpus(os.path.join(work, str(n)), n, tone)
        commands = {}
        for n in sizes:
            folder = os.path.join(work, str(n))
            commands[("mp3fix", n)] = ["regina", os.path.join(ROOT, "examples", "mp3fix.rexx"), folder]
            commands[("mutagen", n)] = ["/usr/bin/python3", os.path.join(HERE, "mp3fix_mutagen.py"), folder]
        times = {k: [] for k in commands}
        for r in range(rounds):
            order = list(commands)
            if r % 2:
                order.reverse()
            for k in order:
                times[k].append(timed(commands[k], env))
        med = {k: statistics.median(v) for k, v in times.items()}
        for tool in ("mp3fix", "mutagen"):
            slope = (med[(tool, 3000)] - med[(tool, 1000)]) / 2000
            print(f"{tool}: 1,000 files {med[(tool, 1000)]:.2f} s, 3,000 files {med[(tool, 3000)]:.2f} s, "
                  f"{slope * 1e6:.0f} us a file")
        ratio = ((med[("mutagen", 3000)] - med[("mutagen", 1000)]) / (med[("mp3fix", 3000)] - med[("mp3fix", 1000)]))
        print(f"mp3fix is {ratio:.1f} times as fast per file")


if __name__ == "__main__":
    main()

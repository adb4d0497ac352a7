#!/usr/bin/env python3
"""Calls at each interpreter's cost: one call (a getter, less the loop),
mpgReadInfo per file (the slope between 1,000 and 3,000 files of a lame
encoded tone with an ID3v2 tag), and mp3tags.rexx per 2,000 files (the
same slope, so that start-up does not count), under
Regina, ooRexx with RxFuncAdd, and ooRexx with sonotag.cls. Medians of
interleaved rounds.

    python3 bench/compare/hosts.py BUILD [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
OOREXX = [os.path.join(ROOT, "tests", "e2e", "oorexx-run.sh"), "/opt/oorexx/bin/rexx"]


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    env = dict(os.environ, LD_LIBRARY_PATH=build, REXX_PATH=build)
    hosts = {"Regina": (["regina"], "registered"), "ooRexx, RxFuncAdd": (OOREXX, "registered"),
             "ooRexx, sonotag.cls": (OOREXX, "package")}
    with tempfile.TemporaryDirectory() as work:
        tone = os.path.join(work, "tone.mp3")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame",
                        "-metadata", "title=Song", "-metadata", "artist=Band", tone], check=True)
        for n in (1000, 3000):
            folder = os.path.join(work, str(n))
            os.makedirs(folder)
            for i in range(n):
                shutil.copyfile(tone, os.path.join(folder, f"{i:05d}.mp3"))
        results = {h: {"call": [], 1000: [], 3000: [], "mp3tags1000": [], "mp3tags3000": []} for h in hosts}
        for r in range(rounds):
            order = list(hosts) if r % 2 == 0 else list(reversed(hosts))
            for h in order:
                cmd, how = hosts[h]
                for n in (1000, 3000):
                    out = subprocess.run(cmd + [os.path.join(HERE, "hosts.rexx"), how, "200000", os.path.join(work, str(n))],
                                         env=env, capture_output=True, text=True, check=True).stdout.split()
                    results[h]["call"].append(float(out[0]))
                    results[h][n].append(float(out[1]))
                # mp3tags loads sonotag.cls under ooRexx when it finds it: the
                # registered row hides it with a REXX_PATH that has none.
                run_env = env if how == "package" or cmd[0] == "regina" else dict(env, REXX_PATH="/nonexistent")
                examples = os.path.join(ROOT, "examples") if how == "package" or cmd[0] == "regina" else work
                if examples == work:
                    shutil.copyfile(os.path.join(ROOT, "examples", "mp3tags.rexx"), os.path.join(work, "mp3tags.rexx"))
                # The slope between two folders: the interpreter's start-up
                # (ooRexx starts its daemon, about 0.4 s) does not count.
                for n in (1000, 3000):
                    start = time.perf_counter()
                    subprocess.run(cmd + [os.path.join(examples, "mp3tags.rexx"), os.path.join(work, str(n))],
                                   env=run_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                    results[h][f"mp3tags{n}"].append(time.perf_counter() - start)
    print("| host | one call (us) | mpgReadInfo per file (us) | mp3tags.rexx per 2,000 files (s) |")
    print("|---|---|---|---|")
    for h, r in results.items():
        slope = (statistics.median(r[3000]) - statistics.median(r[1000])) / 2000 * 1e6
        tags = (statistics.median(r["mp3tags3000"]) - statistics.median(r["mp3tags1000"])) / 2000 * 2000
        print(f"| {h} | {statistics.median(r['call']):.2f} | {slope:.1f} | {tags:.2f} |")


if __name__ == "__main__":
    main()

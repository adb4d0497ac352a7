#!/usr/bin/env python3
"""Calls at each interpreter's cost: one call (a getter, less the loop),
mpgReadInfo per file (the slope between 1,000 and 3,000 files of an
ffmpeg-encoded tone with an ID3v2 tag, less the loop alone), the least any
reader of its interface can cost there (the floor program's system calls
and the same 32 variables set, nothing parsed), and mp3tags.rexx per 2,000
files (the same slope, so that start-up does not count), under Regina,
ooRexx with RxFuncAdd, and ooRexx with sonotag.cls; beside them the floor
program's slope. Medians of interleaved rounds.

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
                shutil.copyfile(tone, os.path.join(folder, f"t{i:05d}.mp3"))
        results = {h: {"call": [], 1000: [], 3000: [], "alone1000": [], "alone3000": [], "least1000": [],
                       "least3000": [], "mp3tags1000": [], "mp3tags3000": []} for h in hosts}
        floor = {1000: [], 3000: []}
        for r in range(rounds):
            order = list(hosts) if r % 2 == 0 else list(reversed(hosts))
            for n in (1000, 3000):
                start = time.perf_counter()
                subprocess.run([os.path.join(build, "bench", "floor_info"), os.path.join(work, str(n)), "0", str(n)],
                               stdout=subprocess.DEVNULL, check=True)
                floor[n].append(time.perf_counter() - start)
            for h in order:
                cmd, how = hosts[h]
                for n in (1000, 3000):
                    out = subprocess.run(cmd + [os.path.join(HERE, "hosts.rexx"), how, "200000", os.path.join(work, str(n))],
                                         env=env, capture_output=True, text=True, check=True).stdout.split()
                    results[h]["call"].append(float(out[0]))
                    results[h][n].append(float(out[1]))
                    results[h][f"alone{n}"].append(float(out[2]))
                    results[h][f"least{n}"].append(float(out[3]))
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
    def slope(values, key):
        return (statistics.median(values[key + "3000" if key else 3000]) -
                statistics.median(values[key + "1000" if key else 1000])) / 2000 * 1e6
    floor_slope = (statistics.median(floor[3000]) - statistics.median(floor[1000])) / 2000 * 1e6
    print("| host | one call (us) | mpgReadInfo per file, less the loop (us) | the least a reader can cost (us) "
          "| mp3tags.rexx per 2,000 files (s) |")
    print("|---|---|---|---|---|")
    share = {}
    for h, r in results.items():
        alone = slope(r, "alone")
        share[h] = slope(r, "") - alone
        least = f"{slope(r, 'least') - alone:.1f}" if statistics.median(r["least3000"]) > 0 else "-"
        tags = (statistics.median(r["mp3tags3000"]) - statistics.median(r["mp3tags1000"])) / 2000 * 2000
        print(f"| {h} | {statistics.median(r['call']):.2f} | {share[h]:.1f} | {least} | {tags:.2f} |")
    print(f"| floor program | | {floor_slope:.1f} | | |")
    print()
    regina = results["Regina"]
    print(f"Regina: mpgReadInfo's share {share['Regina'] / floor_slope:.2f} times the floor, the least reader "
          f"{(slope(regina, 'least') - slope(regina, 'alone')) / floor_slope:.2f} times.")
    package = results["ooRexx, sonotag.cls"]
    print(f"ooRexx with sonotag.cls against Regina: mpgReadInfo {share['ooRexx, sonotag.cls'] / share['Regina']:.2f}, "
          f"the least reader {(slope(package, 'least') - slope(package, 'alone')) / (slope(regina, 'least') - slope(regina, 'alone')):.2f}; "
          f"mp3tags.rexx {(statistics.median(package['mp3tags3000']) - statistics.median(package['mp3tags1000'])) / (statistics.median(regina['mp3tags3000']) - statistics.median(regina['mp3tags1000'])):.2f}.")


if __name__ == "__main__":
    main()

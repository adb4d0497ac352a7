#!/usr/bin/env python3
"""Calls at each interpreter's cost: one call (a getter, less the loop),
mpgReadInfo per file over 3,000 copies of an ffmpeg-encoded tone with an
ID3v2 tag (timed inside the script, less the loop alone, the quicker of
three passes), the least any reader of its interface can cost there (the
floor program's system calls and the same 32 variables set, nothing
parsed), and mp3tags.rexx per 2,000 files (the slope between 1,000 and
3,000 files, so that start-up does not count), under Regina, ooRexx with
RxFuncAdd, and ooRexx with sonotag.cls; beside them the floor program's
slope. Medians of interleaved rounds.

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
        results = {h: {"call": [], "read": [], "least": [], "mp3tags1000": [], "mp3tags3000": []} for h in hosts}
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
                out = subprocess.run(cmd + [os.path.join(HERE, "hosts.rexx"), how, "200000", os.path.join(work, "3000")],
                                     env=env, capture_output=True, text=True, check=True).stdout.split()
                results[h]["call"].append(float(out[0]))
                results[h]["read"].append((float(out[1]) - float(out[2])) / 3000 * 1e6)
                results[h]["least"].append((float(out[3]) - float(out[2])) / 3000 * 1e6 if float(out[3]) > 0 else 0)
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
    def median(values, key):
        return statistics.median(values[key])
    def tags(values):
        return median(values, "mp3tags3000") - median(values, "mp3tags1000")
    floor_slope = (statistics.median(floor[3000]) - statistics.median(floor[1000])) / 2000 * 1e6
    print("| host | one call (us) | mpgReadInfo per file, less the loop (us) | the least a reader can cost (us) "
          "| mp3tags.rexx per 2,000 files (s) |")
    print("|---|---|---|---|---|")
    for h, r in results.items():
        least = f"{median(r, 'least'):.1f}" if median(r, "least") > 0 else "-"
        print(f"| {h} | {median(r, 'call'):.2f} | {median(r, 'read'):.1f} | {least} | {tags(r):.2f} |")
    print(f"| floor program | | {floor_slope:.1f} | | |")
    print()
    regina, package = results["Regina"], results["ooRexx, sonotag.cls"]
    print(f"Regina: mpgReadInfo's share {median(regina, 'read') / floor_slope:.2f} times the floor, the least reader "
          f"{median(regina, 'least') / floor_slope:.2f} times.")
    print(f"ooRexx with sonotag.cls against Regina: mpgReadInfo {median(package, 'read') / median(regina, 'read'):.2f}, "
          f"the least reader {median(package, 'least') / median(regina, 'least'):.2f}; "
          f"mp3tags.rexx {tags(package) / tags(regina):.2f}.")


if __name__ == "__main__":
    main()

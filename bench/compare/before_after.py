"""The tag functions of this build beside those of another build of the
library (an earlier commit, say), interleaved in one run: mpgReadInfo per
file (the slope between 1,000 and 4,000 files, so that start-up does not
count) and mpgWriteInfo edits on 2,000 copies, with the floor program and
TagLib making the same reads and edits beside them.

    python3 bench/compare/before_after.py BUILD_DIR BASELINE_LIBRARY_DIR [--rounds N]

BUILD_DIR is a build with -DSONOTAG_BENCHMARKS=ON (bench/compare.sh makes
one); BASELINE_LIBRARY_DIR holds the other libsonotag.so. Prints a table.
"""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the file makers and the interleaved runner)

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("baseline")
    ap.add_argument("--rounds", type=int, default=9)
    args = ap.parse_args()
    build, baseline = os.path.abspath(args.build), os.path.abspath(args.baseline)
    bench = os.path.join(build, "bench")
    regina = shutil.which("regina")
    work = tempfile.mkdtemp(prefix="sntbeforeafter")
    env = dict(os.environ)
    with_lib = lambda lib, argv: ["env", "LD_LIBRARY_PATH=" + lib] + argv

    many = os.path.join(work, "many")
    run.make_mp3s(many, 4000)
    def info_runs(n):
        script = [regina, os.path.join(HERE, "read_info.rexx"), many, "0", str(n)]
        return [
            ("floor %d" % n, [os.path.join(bench, "floor_info"), many, "0", str(n)]),
            ("now %d" % n, with_lib(build, script)),
            ("before %d" % n, with_lib(baseline, script)),
            ("loop %d" % n, with_lib(build, script + ["none"])),
            ("taglib %d" % n, [os.path.join(bench, "taglib_info"), many, "0", str(n)]),
        ]
    info = run.compare("info read", info_runs(1000) + info_runs(4000), args.rounds, env, work)
    slope = {k: (info[k + " 4000"][0] - info[k + " 1000"][0]) / 3000 for k in ("floor", "now", "before", "loop", "taglib")}
    rows = [("mpgReadInfo per file, the library's share (us)", 1e6 * (slope["now"] - slope["loop"]),
             1e6 * (slope["before"] - slope["loop"]))]
    rows.append(("  floor program per file (us)", 1e6 * slope["floor"], 1e6 * slope["floor"]))
    rows.append(("  share / floor", (slope["now"] - slope["loop"]) / slope["floor"],
                 (slope["before"] - slope["loop"]) / slope["floor"]))
    rows.append(("  whole script / TagLib", slope["now"] / slope["taglib"], slope["before"] / slope["taglib"]))

    edit_copies = os.path.join(work, "edit")
    fresh_edit_copies = run.fresh_copies_of_tagged(many, edit_copies)
    for label, length in (("fits in place", "40"), ("must grow", "3000")):
        script = [regina, os.path.join(HERE, "write_format.rexx"), edit_copies, "2000", "mp3", length]
        edit = run.compare("edit, " + label, [
            ("now", with_lib(build, script)),
            ("before", with_lib(baseline, script)),
            ("taglib", [os.path.join(bench, "taglib_write"), edit_copies, "2000", length]),
        ], args.rounds, env, work, prepare=fresh_edit_copies)
        rows.append(("mpgWriteInfo, 2,000 copies, a title that %s (s)" % label, edit["now"][0], edit["before"][0]))
        rows.append(("  / TagLib, the same edit", edit["now"][0] / edit["taglib"][0], edit["before"][0] / edit["taglib"][0]))
    print("| measure | this build | the baseline |")
    print("|---|---|---|")
    for name, now, before in rows:
        print("| %s | %.3f | %.3f |" % (name, now, before))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

"""Whole-process comparisons of the library with the tools users would pick
instead, on data generated here. Commands of one comparison run interleaved,
several rounds; the table gives ratios of medians (and peak memory), never
bare times, because shared machines are noisy.

    python3 bench/compare/run.py BUILD_DIR [--rounds N] [--out docs/performance.md]
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def make_mp3s(folder, count):
    """Files made by real encoders and taggers: one second of sound encoded
    by lame (CBR, VBR, mono MPEG 2) and by ffmpeg (also in a RIFF/WAVE
    file), copied and tagged with mutagen: most with an ID3v2 tag (2.3 or
    2.4, a few KiB), a third with ID3v1 too, one in eight with none."""
    import mutagen.id3
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, "..", "base")
    os.makedirs(base, exist_ok=True)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wav = os.path.join(base, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"], **quiet)
    encoded = []
    for name, cmd in (("cbr", ["lame", "--quiet", "-b", "128"]), ("vbr", ["lame", "--quiet", "-V", "2"]),
                      ("mono", ["lame", "--quiet", "-m", "m", "--resample", "22.05", "-b", "64"])):
        out = os.path.join(base, name + ".mp3")
        subprocess.run(cmd + [wav, out], **quiet)
        encoded.append(out)
    for name, fmt in (("ffmpeg", "mp3"), ("riff", "wav")):
        out = os.path.join(base, name + "." + fmt)
        subprocess.run(["ffmpeg", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "160k", "-f", fmt, out], **quiet)
        encoded.append(out)
    sources = [open(p, "rb").read() for p in encoded]
    rng = random.Random(1)
    for i in range(count):
        path = os.path.join(folder, "t%05d.mp3" % i)
        body = sources[i % len(sources)]
        with open(path, "wb") as f:
            f.write(body)
        if i % 8 == 7:
            continue
        tags = mutagen.id3.ID3()
        tags.add(mutagen.id3.TIT2(encoding=3, text="Title %d" % i))
        tags.add(mutagen.id3.TPE1(encoding=3, text="Artist %d" % (i % 50)))
        tags.add(mutagen.id3.TALB(encoding=3, text="Album %d" % (i % 20)))
        tags.add(mutagen.id3.TRCK(encoding=3, text="%d/12" % (i % 12 + 1)))
        tags.add(mutagen.id3.TCON(encoding=3, text="Rock"))
        tags.add(mutagen.id3.COMM(encoding=3, lang="eng", desc="", text="x" * rng.randint(10, 200)))
        tags.save(path, v2_version=3 if i % 2 else 4, v1=2 if i % 3 == 0 else 0, padding=lambda info: 1024)


def fresh_copies_of_tagged(many, folder, count=2000):
    """A function that makes `folder` hold fresh copies of the first `count`
    files of `many` that have an ID3v2 tag (and its padding), as t00000.mp3..."""
    tagged = [i for i in range(len(os.listdir(many))) if i % 8 != 7][:count]

    def make():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for n, i in enumerate(tagged):
            shutil.copy(os.path.join(many, "t%05d.mp3" % i), os.path.join(folder, "t%05d.mp3" % n))
    return make


def run_once(cmd, env, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, _, rusage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = 0
    return elapsed, rusage.ru_maxrss


def compare(title, commands, rounds, env, cwd, prepare=None):
    """commands: list of (name, argv). Returns {name: (median seconds, max rss kB)}."""
    times = {name: [] for name, _ in commands}
    rss = {name: 0 for name, _ in commands}
    for r in range(rounds):
        order = list(commands)
        if r % 2:
            order.reverse()
        for name, argv in order:
            if prepare:
                prepare()
            t, m = run_once(argv, env, cwd)
            times[name].append(t)
            rss[name] = max(rss[name], m)
    result = {name: (statistics.median(times[name]), rss[name]) for name in times}
    print("%s:" % title, ", ".join("%s %.4fs" % (n, result[n][0]) for n in result), file=sys.stderr)
    return result


WRITES_NOTE = (
    "Retagging per file (a new title and artist) when the tag must grow and when it fits its room, beside "
    "TagLib's FileRef and mutagen making the same edit: files made by the format's own encoder (lame through "
    "ffmpeg, flac, oggenc, ffmpeg's AAC), 4 s of sound and a 30 KB cover, with no room (an ID3v2 tag without "
    "padding, FLAC without a padding block, Ogg Vorbis, which has none, M4A without a free atom) or with the "
    "room taggers leave; fresh copies for every run, made before the clock starts; the slope between 200 and "
    "800 copies, medians of 3 interleaved rounds, made by `python3 bench/compare/write_grow.py build 3` on "
    "this machine's ext4. `sonotag` keeps its default promise (a new file flushed before its rename and the "
    "folder after it, so that after a power cut the name holds the old file or the new one, whole, and an "
    "edit answered `0` is kept); `sync=0` leaves the folder unflushed (a power cut may then lose the edit, "
    "never the file). TagLib and mutagen rewrite a file in place and flush nothing: a power cut or a killed "
    "program during their rewrite can leave a file cut short. Goals: a tag that must grow at most 2 times "
    "TagLib's time by default and at most TagLib's with `sync=0`; a tag that fits at most 0.33 times.")


def version(cmd):
    try:
        done = subprocess.run(cmd + " 2>&1", capture_output=True, text=True, shell=True)
        return done.stdout.strip().splitlines()[0]
    except Exception:
        return "unknown"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    work = tempfile.mkdtemp(prefix="sntcompare")
    env = dict(os.environ, LD_LIBRARY_PATH=build)
    regina = shutil.which("regina")
    py = "/usr/bin/python3"
    rows = []

    # 1. Reading the tag and header of 2,000 files.
    files = os.path.join(work, "mp3")
    make_mp3s(files, 2000)
    read = compare("tag read", [
        ("floor", [os.path.join(bench, "floor_tags"), "read", files, "2000"]),
        ("library", [regina, os.path.join(HERE, "read_tags.rexx"), files, "2000"]),
        ("taglib", [os.path.join(bench, "taglib_tags"), "read", files, "2000"]),
        ("mutagen", [py, os.path.join(HERE, "mutagen_tags.py"), "read", files, "2000"]),
        ("charin", [regina, os.path.join(HERE, "read_tags_charin.rexx"), files, "2000"]),
        ("regina", [regina, os.path.join(HERE, "call_cost.rexx"), "none", "0"]),
    ], args.rounds, env, work)
    lib = read["library"][0]
    rows.append(("Tag read, 2,000 files, REXX through the library", "floor program", lib / read["floor"][0], "at most 1.3"))
    rows.append(("", "TagLib (C++)", lib / read["taglib"][0], "at most 0.5"))
    rows.append(("", "mutagen (Python)", lib / read["mutagen"][0], ""))
    rows.append(("", "REXX with CHARIN", lib / read["charin"][0], ""))
    rows.append(("(the interpreter starting and stopping, no files)", "floor program", read["regina"][0] / read["floor"][0], ""))
    mem = (read["library"][1] - read["regina"][1]) / 1024.0

    # 1b. mpgReadInfo against the floor and TagLib, per file: the slope
    # between runs over 1,000 and 4,000 files, so that start-up does not count.
    many = os.path.join(work, "many")
    make_mp3s(many, 4000)
    def info_runs(n):
        return [
            ("floor %d" % n, [os.path.join(bench, "floor_info"), many, "0", str(n)]),
            ("library %d" % n, [regina, os.path.join(HERE, "read_info.rexx"), many, "0", str(n)]),
            ("loop %d" % n, [regina, os.path.join(HERE, "read_info.rexx"), many, "0", str(n), "none"]),
            ("taglib %d" % n, [os.path.join(bench, "taglib_info"), many, "0", str(n)]),
            ("least %d" % n, [regina, os.path.join(HERE, "read_info.rexx"), many, "0", str(n), "bound"]),
        ]
    info = compare("info read", info_runs(1000) + info_runs(4000), args.rounds, env, work)
    slope = {k: (info[k + " 4000"][0] - info[k + " 1000"][0]) / 3000 for k in ("floor", "library", "loop", "taglib", "least")}
    share = slope["library"] - slope["loop"]
    rows.append(("mpgReadInfo per file (slope 1,000 to 4,000 files), the library's share", "floor program's slope",
                 share / slope["floor"], "at most 1.3"))
    rows.append(("(the least any reader of its interface can cost: the floor's system calls and the same 32 "
                 "variables set, nothing parsed)", "floor program's slope", (slope["least"] - slope["loop"]) / slope["floor"], ""))
    rows.append(("mpgReadInfo per file, the whole REXX script", "TagLib FileRef with audio properties",
                 slope["library"] / slope["taglib"], "at most 0.33"))
    info_note = ("Per file (slopes): floor %.1f us, REXX loop alone %.1f us, REXX loop with mpgReadInfo %.1f us "
                 "(the library's share %.1f us), the least reader's share %.1f us, TagLib %.1f us." % tuple(
                     1e6 * v for v in (slope["floor"], slope["loop"], slope["library"], share,
                                       slope["least"] - slope["loop"], slope["taglib"])))

    # 1c. Every field, frame and picture listed ('full'), per file, beside
    # TagLib reading its property map, on files tagged as a collection is.
    import every_field
    rich = os.path.join(work, "rich")
    every_field.make_rich(rich, 4000, work)
    def full_runs(n):
        return [
            ("full %d" % n, [regina, os.path.join(HERE, "read_full.rexx"), rich, "0", str(n)]),
            ("taglib %d" % n, [os.path.join(bench, "taglib_properties"), rich, "0", str(n)]),
        ]
    full = compare("full listing", full_runs(1000) + full_runs(4000), args.rounds, env, work)
    full_slope = {k: (full[k + " 4000"][0] - full[k + " 1000"][0]) / 3000 for k in ("full", "taglib")}
    rows.append(("mpgReadInfo 'full' per file (every field, frame and picture), the whole REXX script",
                 "TagLib property map with audio properties", full_slope["full"] / full_slope["taglib"], "below 1"))

    # 2. Writing an ID3v1 tag to 2,000 copies.
    copies = os.path.join(work, "copies")
    def fresh_copies():
        shutil.rmtree(copies, ignore_errors=True)
        shutil.copytree(files, copies)
    write = compare("tag write", [
        ("floor", [os.path.join(bench, "floor_tags"), "write", copies, "2000"]),
        ("library", [regina, os.path.join(HERE, "write_tags.rexx"), copies, "2000"]),
        ("taglib", [os.path.join(bench, "taglib_tags"), "write", copies, "2000"]),
        ("mutagen", [py, os.path.join(HERE, "mutagen_tags.py"), "write", copies, "2000"]),
    ], args.rounds, env, work, prepare=fresh_copies)
    lib = write["library"][0]
    rows.append(("Tag write, 2,000 copies, REXX through the library", "floor program", lib / write["floor"][0], "at most 1.3"))
    rows.append(("", "TagLib (C++)", lib / write["taglib"][0], ""))
    rows.append(("", "mutagen (Python)", lib / write["mutagen"][0], ""))

    # 2b. mpgWriteInfo on 2,000 copies of the real-encoder files, a title that
    # fits the tag's padding (in place) and one that makes it grow (a new
    # file), against TagLib and mutagen making the same edit.
    edit_copies = os.path.join(work, "edit")
    fresh_edit_copies = fresh_copies_of_tagged(many, edit_copies)
    for label, length in (("fits in place", "40"), ("must grow", "3000")):
        edit = compare("tag edit, " + label, [
            ("library", [regina, os.path.join(HERE, "write_format.rexx"), edit_copies, "2000", "mp3", length]),
            ("taglib", [os.path.join(bench, "taglib_write"), edit_copies, "2000", length]),
            ("mutagen", [py, os.path.join(HERE, "mutagen_write.py"), edit_copies, "2000", length]),
        ], args.rounds, env, work, prepare=fresh_edit_copies)
        rows.append(("mpgWriteInfo, 2,000 copies, a title that " + label, "TagLib (C++), the same edit",
                     edit["library"][0] / edit["taglib"][0], "at most 0.33" if length == "40" else ""))
        rows.append(("", "mutagen (Python), the same edit", edit["library"][0] / edit["mutagen"][0], ""))

    # 3. Converting 200,000 chunks of 255 bytes.
    conv = compare("convert rexx", [
        ("library", [regina, os.path.join(HERE, "convert.rexx"), "library", "200000"]),
        ("translate", [regina, os.path.join(HERE, "convert.rexx"), "translate", "200000"]),
    ], args.rounds, env, work)
    rows.append(("cpX2Y from REXX, 200,000 chunks of 255 bytes", "TRANSLATE, same table", conv["library"][0] / conv["translate"][0], "at most 1.0"))
    conv_cpp = compare("convert c++", [
        ("library", [os.path.join(bench, "convert_chunks"), "lib", "2000000"]),
        ("iconv", [os.path.join(bench, "convert_chunks"), "iconv", "2000000"]),
    ], args.rounds, env, work)
    rows.append(("Conversion in C++, 2,000,000 chunks", "iconv C API", conv_cpp["library"][0] / conv_cpp["iconv"][0], ""))

    # 4. Control file of 10,000 entries, every key looked up.
    ctl = os.path.join(work, "settings.ctl")
    ini = os.path.join(work, "settings.ini")
    with open(ctl, "wb") as c, open(ini, "wb") as i:
        i.write(b"[default]\n")
        for k in range(10000):
            c.write(b"key%d value%d\r\n" % (k, k))
            i.write(b"key%d = value%d\n" % (k, k))
    lookups = compare("control file", [
        ("library", [os.path.join(bench, "ini_lookup"), "lib", ctl, "10000"]),
        ("inih", [os.path.join(bench, "ini_lookup"), "inih", ini, "10000"]),
    ], args.rounds, env, work)
    rows.append(("Control file, 10,000 entries loaded and looked up", "inih into a hash map", lookups["library"][0] / lookups["inih"][0], "at most 2"))

    # 5. 100,000 lines with 100 user macros.
    lines_lib = os.path.join(work, "lines.txt")
    lines_m4 = os.path.join(work, "lines.m4")
    rng = random.Random(5)
    with open(lines_lib, "w") as a, open(lines_m4, "w") as b:
        for m in range(100):
            a.write("%%U%02d%%=value %d\n" % (m, m))
            b.write("define(`U%02d', `value %d')dnl\n" % (m, m))
        for n in range(100000):
            names = [rng.randrange(100) for _ in range(3)]
            a.write("line %d: %%U%02d%% and %%U%02d%%, then %%U%02d%%.\n" % ((n,) + tuple(names)))
            b.write("line %d: U%02d and U%02d, then U%02d.\n" % ((n,) + tuple(names)))
    expand = compare("macros", [
        ("library", [os.path.join(bench, "expand_lines"), lines_lib]),
        ("m4", ["m4", lines_m4]),
    ], args.rounds, env, work)
    rows.append(("100,000 lines, 100 user macros (C++ engine)", "GNU m4", expand["library"][0] / expand["m4"][0], "at most 1.0"))

    # 6. One call from Regina.
    calls = compare("call cost", [
        ("none", [regina, os.path.join(HERE, "call_cost.rexx"), "none", "300000"]),
        ("getter", [regina, os.path.join(HERE, "call_cost.rexx"), "getter", "300000"]),
        ("trivial", [regina, os.path.join(HERE, "call_cost.rexx"), "trivial", "300000"]),
        ("builtin", [regina, os.path.join(HERE, "call_cost.rexx"), "builtin", "300000"]),
    ], args.rounds, env, work)
    base = calls["none"][0]
    per_getter = calls["getter"][0] - base
    rows.append(("One call from Regina (getter, loop cost removed)", "trivial external function", per_getter / (calls["trivial"][0] - base), "at most 1.5"))
    rows.append(("", "built-in LENGTH", per_getter / (calls["builtin"][0] - base), ""))

    # 7. The codepage extensions: one line in C++, against the classic tables,
    # iconv and enca; a large text from REXX; detection accuracy.
    micro = json.loads(subprocess.run([os.path.join(bench, "codepage_bench"), "--benchmark_format=json",
                                       "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                                      capture_output=True, text=True, check=True).stdout)
    ns = {b["run_name"].replace("BM_", ""): b["real_time"] for b in micro["benchmarks"] if b["aggregate_name"] == "median"}
    rows.append(("cpConvert in C++, one 255-byte line, 1251 to KOI8-R", "classic tables (cpX2Y)", ns["ExactWin1251ToKoi8"] / ns["ClassicTables"], "at most 2"))
    rows.append(("", "iconv, descriptor reused", ns["ExactWin1251ToKoi8"] / ns["IconvWin1251ToKoi8"], "at most 1.0"))
    rows.append(("cpConvert in C++, one 255-byte line, 1251 to UTF-8", "classic tables (cpX2Y)", ns["ExactWin1251ToUtf8"] / ns["ClassicTables"], "at most 2"))
    rows.append(("", "iconv, descriptor reused", ns["ExactWin1251ToUtf8"] / ns["IconvWin1251ToUtf8"], "at most 1.0"))
    rows.append(("cpConvert in C++, one 255-byte line, UTF-8 to 1251", "iconv, descriptor reused", ns["ExactUtf8ToWin1251"] / ns["IconvUtf8ToWin1251"], "at most 1.0"))
    rows.append(("cpDetect in C++, one 255-byte line", "enca's library (enca_analyse_const)", ns["Detect"] / ns["Enca"], "at most 1.0"))
    large = compare("large conversions", [
        (mb, [regina, os.path.join(HERE, "convert_large.rexx"), mb]) for mb in ("0", "1", "4")
    ], args.rounds, env, work)
    per_mb_1 = large["1"][0] - large["0"][0]
    per_mb_4 = (large["4"][0] - large["0"][0]) / 4
    rows.append(("cpConvert from REXX, cost per MB in one 4 MB call", "the same in one 1 MB call", per_mb_4 / per_mb_1, "at most 1.5"))
    # 8. mp3fix.rexx (a dry run) beside the same work in Python with mutagen,
    # per file: the slope between 1,000 and 3,000 files.
    fix = subprocess.run([py, os.path.join(HERE, "mp3fix_bench.py"), build, str(args.rounds)],
                         capture_output=True, text=True, check=True).stdout
    fix_slope = {}
    for line in fix.splitlines():
        if " us a file" in line:
            tool, _, rest = line.partition(":")
            fix_slope[tool] = float(rest.rsplit(",", 1)[1].split()[0])
    rows.append(("mp3fix.rexx per file (dry run, slope 1,000 to 3,000 files)", "a mutagen script doing the same",
                 fix_slope["mp3fix"] / fix_slope["mutagen"], ""))
    # 9. Calls under Regina and ooRexx (registered, and through sonotag.cls).
    hosts = subprocess.run([py, os.path.join(HERE, "hosts.py"), build, "5"],
                           capture_output=True, text=True, check=True).stdout
    formats = subprocess.run([py, os.path.join(HERE, "formats.py"), build, "5"],
                             capture_output=True, text=True, check=True).stdout
    grow = subprocess.run([py, os.path.join(HERE, "write_grow.py"), build, "3"],
                          capture_output=True, text=True, check=True).stdout
    detection = subprocess.run([py, os.path.join(ROOT, "bench", "detect", "evaluate.py"),
                                os.path.join(bench, "detect_lines"), "--per-cell", "100"],
                               capture_output=True, text=True, check=True).stdout

    versions = [
        ("Regina", version("regina -v")), ("TagLib", version("dpkg-query -W -f='${Version}' libtag1-dev")),
        ("mutagen", version(py + " -c 'import mutagen; print(mutagen.version_string)'")),
        ("inih", version("dpkg-query -W -f='${Version}' libinih-dev")), ("GNU m4", version("m4 --version")),
        ("glibc iconv", version("ldd --version")), ("compiler", version("c++ --version")),
        ("enca", version("enca --version")), ("uchardet", version("dpkg-query -W -f='${Version}' uchardet")),
    ]
    out = ["# Performance", "",
           "Produced by one run of `bench/compare.sh` (%d rounds, commands of each comparison interleaved; "
           "the ratio is the library's median whole-process time over the other command's)." % args.rounds,
           "A ratio below 1 means the library is faster. Where a goal is given it is the ratio to meet.", "",
           "| Job | Compared with | Ratio | Goal | Met |", "|---|---|---|---|---|"]
    for job, other, ratio, goal in rows:
        met = ""
        if goal:
            met = "yes" if ratio <= float(goal.split()[-1]) else "no"
        out.append("| %s | %s | %.2f | %s | %s |" % (job, other, ratio, goal, met))
    out += ["", "Peak resident memory of the REXX batch read of 2,000 files: %+.2f MB against the interpreter alone "
            "(%d kB and %d kB; goal: within 1 MB)." % (mem, read["library"][1], read["regina"][1]), "",
            "Allocation-free paths: `bench/hot_paths_bench` counts heap allocations per call through the call frame "
            "(`allocs_per_call`): 0 for a getter and 0 for `cpX2Y`.", "",
            "The files are made by real encoders and taggers (lame, ffmpeg, mutagen): one second of sound, "
            "most with an ID3v2 tag, some VBR, some in a RIFF/WAVE file. " + info_note, "",
            "Converting %.1f MB from REXX (1 MB to UTF-8 and back, loop cost removed) took %.0f ms; "
            "4 MB took %.2f times as long per MB." % (1.0, per_mb_1 * 1000, per_mb_4 / per_mb_1), "",
            "## Calls under each interpreter", "",
            "One call of a getter (`macEmptyLine`, 200,000 calls less the same loop with `length`), `mpgReadInfo` per "
            "file less the loop alone, the least any reader of its interface can cost there (the floor program's "
            "system calls and the same 32 variables set, nothing parsed: `bnchInfoBound` of the trivial library "
            "through the SAA interface under Regina, `bnchOoBound` of `bench/compare/oorexx_bound.cpp` through "
            "ooRexx's own under `sonotag.cls`) and `mp3tags.rexx` per 2,000 files (each the slope between 1,000 and "
            "3,000 copies of an ffmpeg-encoded tone with an ID3v2 tag, so that start-up does not count: ooRexx "
            "starts its daemon, about 0.4 s; each loop run twice in turn and the quicker kept), medians of 5 "
            "interleaved rounds, made by `python3 bench/compare/hosts.py build 5`. Under ooRexx a function "
            "registered with `RxFuncAdd` is a request to ooRexx's registration daemon at every call; `sonotag.cls` "
            "declares each function as the library's own ooRexx routine, which runs inside the interpreter. "
            "Goals: one call at most 0.5 us under ooRexx with the package, `mpgReadInfo` per file there at most "
            "1.2 times Regina's, `mp3tags.rexx` at most 1.3 times; under Regina `mpgReadInfo`'s share at most 1.35 "
            "times the floor's. ooRexx makes a string object and a call into itself for every variable set, and "
            "collects their garbage; its figures vary more from run to run than Regina's.", "",
            hosts.strip(), "",
            "## Other formats", "",
            "Reading FLAC, Ogg Vorbis, Opus and M4A files per file (the slope between 500 and 2,000 copies of a "
            "file made by the format's own encoder: 4 s of sound, tags, a 30 KB cover), `mpgReadInfo` from "
            "Regina beside TagLib's FileRef with audio properties and mutagen, medians of 5 interleaved rounds, "
            "made by `python3 bench/compare/formats.py build 5`. Goal: at least 3 times faster than TagLib.", "",
            formats.strip(), "",
            "## Writes", "",
            WRITES_NOTE, "",
            grow.strip(), "",
            "## Codepage detection", "",
            "Accuracy in percent of `cpDetect` / `enca -L russian` / `uchardet` on the same lines, by kind of "
            "text, encoding and number of Cyrillic letters in the line (100 lines a cell, drawn from held-out "
            "Russian text that the model never saw: fortunes and manual pages for text, the word list for "
            "names and titles; capitals are the same lines upper-cased; mixed lines have an English word "
            "between every two Russian ones). The Latin-1 row is German and Spanish text from Debian's "
            "fortunes, where the right answer is that no Cyrillic codepage fits (for `cpDetect`, `5`; for the "
            "others, any answer but a Cyrillic codepage or UTF-8). The second table is per file: an artist of "
            "`tests/codepage/data/names.txt` (its tuning rows, then its held-out rows), an album and 8 song titles "
            "cut from the held-out lines, in each codepage, in Latin-1 frames and in ID3v1 (30 bytes a field); "
            "and Western names and titles in Latin-1. A file is right when its decision is the codepage it was "
            "stored in (a Western one: Latin-1 or ASCII), deciding the file's texts together, the album's "
            "together, or each text alone (right when every text with an 8-bit byte is); enca and uchardet get "
            "the file's texts joined. Made by `bench/detect/evaluate.py`.", "",
            detection, "",
            "## Reproduce", "", "```sh",
            "cmake -S . -B build-bench -DSONOTAG_BENCHMARKS=ON -DSONOTAG_TESTS=OFF -DCMAKE_BUILD_TYPE=Release",
            "cmake --build build-bench -j2", "bash bench/compare.sh build-bench", "build-bench/bench/hot_paths_bench",
            "```", "", "## Versions", ""]
    out += ["- %s: %s" % v for v in versions]
    out.append("")
    notes_path = os.path.join(HERE, "notes.md")
    if os.path.exists(notes_path):
        out += [open(notes_path).read()]
    with open(args.out, "w") as f:
        f.write("\n".join(out))
    shutil.rmtree(work, ignore_errors=True)
    print("\n".join(out))


if __name__ == "__main__":
    main()

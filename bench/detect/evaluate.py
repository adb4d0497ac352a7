#!/usr/bin/env python3
"""Accuracy of the codepage detector on held-out Russian text, side by side
with enca and uchardet on the same lines, per codepage, kind of text and line
length; then a table per file: artist, album and title stored together
(in Latin-1 frames and in ID3v1), decided by the file, by the album and field
by field, beside enca and uchardet given the same texts joined. Writes
Markdown tables to stdout.

    python3 bench/detect/evaluate.py DETECT_LINES [--per-cell N]

DETECT_LINES is the bench program that prints the library's decision for
hex-encoded lines (bench/detect/detect_lines.cpp). The Russian lines come
from tests/codepage/data/heldout.txt (never seen by the model); the Western
European lines from Debian's fortunes-de and fortunes-es.
"""
import glob
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
ENCODINGS = [("win1251", "cp1251", 1), ("cp866", "cp866", 2), ("koi8r", "koi8_r", 3), ("utf8", "utf-8", 4)]
LENGTHS = [(12, 15), (16, 31), (32, 63), (64, 120)]
ENGLISH = ("love night the live remix feat version radio edit mix club dance one time my heart you "
           "baby rock and roll city lights dream forever summer world").split()

# What each tool's answer means in our numbering (anything else: not Russian).
ENCA = {"CP1251": 1, "IBM866": 2, "CP866": 2, "KOI8-R": 3, "UTF-8": 4}
UCHARDET = {"WINDOWS-1251": 1, "IBM866": 2, "KOI8-R": 3, "UTF-8": 4}


def cyrillic_count(s):
    return sum(1 for ch in s.lower() if ch in LETTERS)


def encodable(text):
    try:
        for _, codec, _ in ENCODINGS:
            text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def cut_to_letters(line, lo, hi, rng):
    """A piece of `line` ending at a word boundary, with lo..hi Cyrillic letters."""
    want = rng.randint(lo, hi)
    words, out, n = line.split(), [], 0
    for w in words:
        out.append(w)
        n += cyrillic_count(w)
        if n >= want:
            break
    text = " ".join(out)
    return text if lo <= cyrillic_count(text) <= hi + 12 and encodable(text) else None


def held_out():
    """The held-out Russian text: lines (fortunes, manual pages) and words."""
    lines, words = [], []
    with open(os.path.join(ROOT, "tests", "codepage", "data", "heldout.txt"), encoding="utf-8") as f:
        for row in f:
            if row.startswith("#"):
                continue
            source, _, text = row.rstrip("\n").partition("\t")
            (words if source == "words" else lines).append(text)
    return lines, words


def russian_samples(rng, per_cell):
    lines, words = held_out()
    names = [w for w in words if w[:1].isupper() and cyrillic_count(w) == len(w)]
    plain = [w for w in words if w[:1].islower() and cyrillic_count(w) == len(w)]
    samples = []  # (kind, bucket, text)
    for lo, hi in LENGTHS:
        bucket = f"{lo}-{hi}"
        for kind in ("text", "capitals", "mixed", "yo"):
            made = 0
            pool = [l for l in lines if "ё" in l.lower()] if kind == "yo" else lines
            for _ in range(per_cell * 50):
                if made == per_cell:
                    break
                piece = cut_to_letters(rng.choice(pool), lo, hi, rng)
                if piece is None or (kind == "yo" and "ё" not in piece.lower()):
                    continue
                if kind == "capitals":
                    piece = piece.upper()
                if kind == "mixed":
                    ws = piece.split()
                    for i in range(len(ws), -1, -2):
                        ws.insert(i, rng.choice(ENGLISH))
                    piece = " ".join(ws)
                samples.append((kind, bucket, piece))
                made += 1
        # Names and short titles: "Имя Фамилия - слово слово", as tags hold them.
        made = 0
        for _ in range(per_cell * 50):
            if made == per_cell:
                break
            parts = [rng.choice(names) for _ in range(rng.randint(1, 2))] + ["-"]
            while cyrillic_count(" ".join(parts)) < lo:
                parts.append(rng.choice(plain))
            title = " ".join(parts)
            if cyrillic_count(title) > hi + 12 or not encodable(title):
                continue
            samples.append(("titles", bucket, title))
            made += 1
    return samples


def latin_samples(rng, count):
    lines = []
    for path in glob.glob("/usr/share/games/fortunes/de/*.u8") + glob.glob("/usr/share/games/fortunes/es/*.u8"):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                try:
                    raw = line.encode("latin-1")
                except UnicodeEncodeError:
                    continue
                if 20 <= len(line) <= 120 and any(b >= 0x80 for b in raw):
                    lines.append(line)
    rng.shuffle(lines)
    return lines[:count]


def run_ours(program, texts):
    hexes = "".join(t.hex() + "\n" for t in texts)
    out = subprocess.run([program], input=hexes, capture_output=True, text=True, check=True).stdout.split("\n")
    return [int(line.split()[0]) for line in out if line]


def run_tool(command, table, texts):
    with tempfile.TemporaryDirectory() as d:
        names = []
        for i, t in enumerate(texts):
            name = os.path.join(d, f"{i:06d}")
            with open(name, "wb") as f:
                f.write(t)
            names.append(name)
        answers = {}
        for start in range(0, len(names), 500):
            chunk = names[start:start + 500]
            out = subprocess.run(command + chunk, capture_output=True, text=True).stdout
            for line in out.splitlines():
                name, _, answer = line.rpartition(": ")
                answers[name] = table.get(answer.strip().upper(), 5)
        return [answers.get(n, 5) for n in names]


def data_rows(name):
    """Rows of tests/codepage/data/NAME: (set, language, cells)."""
    rows = []
    with open(os.path.join(ROOT, "tests", "codepage", "data", name), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cells = line.rstrip("\n").split("\t")
            rows.append((cells[0], cells[1], cells[2:]))
    return rows


def v1(data):
    """An ID3v1 field: the first 30 bytes."""
    return data[:30]


def file_cases(rng):
    """Files as tags hold them: (set, expected, album key, texts as bytes).
    Russian: an artist of the names table with album and song titles cut
    from the held-out lines (tuned set: the table's tuning names; held-out
    set: its held-out names), in each codepage, in Latin-1 frames (whole)
    and in ID3v1 (30 bytes a field); albums of 8 songs. Western: names and
    titles with accents in Latin-1, expected to stay Latin-1."""
    lines, words = held_out()
    plain = [w for w in words if w[:1].islower() and cyrillic_count(w) == len(w) and encodable(w)]
    names = data_rows("names.txt")
    cases = []
    for group in ("tune", "heldout"):
        artists = [c[0] for s, lang, c in names if s == group and lang == "ru" and encodable(c[0])]
        for artist in artists:
            album = " ".join(rng.choice(plain) for _ in range(rng.randint(1, 2))).capitalize()
            songs = []
            while len(songs) < 8:
                piece = cut_to_letters(rng.choice(lines), 3, 20, rng)
                if piece:
                    songs.append(piece[:1].upper() + piece[1:])
            for name, codec, number in ENCODINGS[:3]:
                for place, cut in (("frames", lambda b: b), ("ID3v1", v1)):
                    key = (group, artist, name, place)
                    for song in songs:
                        texts = [cut(t.encode(codec)) for t in (artist, album, song)]
                        cases.append((group, number, key, texts))
        western = [c[0] for s, lang, c in names if s == group and lang == "west"]
        for s, lang, cells in data_rows("files.txt"):
            if s == group and lang == "west":
                western.extend(cells)
        for i, artist in enumerate(western):
            key = (group, artist, "latin1")
            for k in range(4):
                title = western[(i + k + 1) % len(western)]
                for place, cut in (("frames", lambda b: b), ("ID3v1", v1)):
                    cases.append((group, 5, key + (place,), [cut(t.encode("latin-1")) for t in (artist, title)]))
    return cases


def per_file_table(program, rng):
    cases = file_cases(rng)
    def ours(groups):
        lines = "".join("\t".join(t.hex() for t in texts) + "\n" for texts in groups)
        out = subprocess.run([program], input=lines, capture_output=True, text=True, check=True).stdout.split("\n")
        return [int(line.split()[0]) for line in out if line]
    # The file rule: a file's texts together.
    by_file = ours([c[3] for c in cases])
    # The album rule: every text of the album's files together.
    albums = {}
    for c in cases:
        albums.setdefault(c[2], []).extend(c[3])
    keys = list(albums)
    album_answer = dict(zip(keys, ours([albums[k] for k in keys])))
    # Field by field: each text alone; the file is right when every text
    # with a byte above 0x7F is.
    fields = [t for c in cases for t in c[3]]
    each = iter(ours([[t] for t in fields]))
    by_field = []
    for c in cases:
        answers = [(next(each), t) for t in c[3]]
        wrong = [a for a, t in answers if any(b >= 0x80 for b in t) and a != c[1]]
        by_field.append(c[1] if not wrong else wrong[0])
    joined = [b" ".join(c[3]) for c in cases]
    tools = {"enca": run_tool(["enca", "-i", "-L", "russian"], ENCA, joined),
             "uchardet": run_tool(["uchardet"], UCHARDET, joined)}
    rows = {}
    for i, c in enumerate(cases):
        lang = "Russian" if c[1] != 5 else "Western (stays Latin-1)"
        cell = rows.setdefault((c[0], lang), {k: [0, 0] for k in ("file", "album", "field", "enca", "uchardet")})
        got = {"file": by_file[i], "album": album_answer[c[2]], "field": by_field[i],
               "enca": tools["enca"][i], "uchardet": tools["uchardet"][i]}
        for k, v in got.items():
            # A Western file is right when nothing reads it as Cyrillic:
            # Latin-1, or plain ASCII where its titles have no accent.
            cell[k][0] += v == c[1] or (c[1] == 5 and v == 0)
            cell[k][1] += 1
    print()
    print("| files | count | by file | by album | field by field | enca (joined) | uchardet (joined) |")
    print("|---|---|---|---|---|---|---|")
    for (group, lang), cell in sorted(rows.items(), key=lambda r: (r[0][0] != "heldout", r[0][1])):
        label = ("held out: " if group == "heldout" else "tuned on: ") + lang
        print(f"| {label} | {cell['file'][1]} | " +
              " | ".join(f"{100 * cell[k][0] / cell[k][1]:.1f} %" for k in ("file", "album", "field", "enca", "uchardet")) + " |")


def main():
    program = sys.argv[1]
    per_cell = int(sys.argv[sys.argv.index("--per-cell") + 1]) if "--per-cell" in sys.argv else 60
    rng = random.Random(1251)
    russian = russian_samples(rng, per_cell)
    latin = latin_samples(rng, per_cell * 4)
    cases = []  # (group, bucket, expected, bytes)
    for kind, bucket, text in russian:
        for name, codec, number in ENCODINGS:
            cases.append((f"{kind} {name}", bucket, number, text.encode(codec)))
    for text in latin:
        cases.append(("Latin-1 (answer: not Russian)", "all", 5, text.encode("latin-1")))
    texts = [c[3] for c in cases]
    results = {
        "sonotag": run_ours(program, texts),
        "enca": run_tool(["enca", "-i", "-L", "russian"], ENCA, texts),
        "uchardet": run_tool(["uchardet"], UCHARDET, texts),
    }
    tools = list(results)
    cells = {}
    for i, (group, bucket, expected, _) in enumerate(cases):
        cell = cells.setdefault((group, bucket), {t: [0, 0] for t in tools})
        for t in tools:
            cell[t][0] += results[t][i] == expected
            cell[t][1] += 1
    buckets = [f"{lo}-{hi}" for lo, hi in LENGTHS]
    print("| text, encoding | " + " | ".join(f"{b} letters: " + " / ".join(tools) for b in buckets) + " |")
    print("|---|" + "---|" * len(buckets))
    groups = sorted({g for g, _ in cells}, key=lambda g: (g.startswith("Latin"), g))
    for g in groups:
        row = []
        for b in buckets if not g.startswith("Latin") else ["all"]:
            c = cells.get((g, b))
            row.append(" / ".join(f"{100 * c[t][0] // max(1, c[t][1])}" for t in tools) if c else "")
        print(f"| {g} | " + " | ".join(row) + " |")
    # Every Russian line of a length, whatever its kind and encoding.
    row = []
    for b in buckets:
        right = {t: 0 for t in tools}
        count = 0
        for (g, bb), c in cells.items():
            if bb != b:
                continue
            count += c[tools[0]][1]
            for t in tools:
                right[t] += c[t][0]
        row.append(" / ".join(f"{100 * right[t] / max(1, count):.1f}" for t in tools))
    print("| **all Russian lines of that length** | " + " | ".join(row) + " |")
    totals = {t: [0, 0] for t in tools}
    for cell in cells.values():
        for t in tools:
            totals[t][0] += cell[t][0]
            totals[t][1] += cell[t][1]
    print()
    print("Overall: " + ", ".join(f"{t} {100 * totals[t][0] / totals[t][1]:.1f} %" for t in tools) +
          f" of {len(cases)} lines.")
    per_file_table(program, random.Random(866))


if __name__ == "__main__":
    main()

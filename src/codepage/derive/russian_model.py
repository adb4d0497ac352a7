#!/usr/bin/env python3
"""Derives the letter-pair model of Russian that the codepage detector uses,
from Russian text in Debian packages (fortunes-ru, manpages-ru, hunspell-ru),
and sets aside a held-out part of the same text for the tests.

    python3 src/codepage/derive/russian_model.py

writes
    src/codepage/russian_model.h          the model, as constant data
    tests/codepage/data/heldout.txt       held-out Russian lines (UTF-8)

A line belongs to the held-out part when the CRC-32 of its text is 0 modulo
10; the model never sees those lines. Classes: 0 a boundary (anything that
is not a letter), 1-33 the Russian letters а to я with ё after е (capitals
folded to small), 34 a Latin letter, 35 any other character. The model is
the natural logarithm of P(class | previous class), in hundredths, with
add-one smoothing; pairs with class 35 are not learned (the detector gives
them a fixed penalty). Classes 36-41 are punctuation, signs and spaces
beyond ASCII, by their Unicode category.
"""
import glob
import gzip
import math
import os
import re
import unicodedata
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
CLASSES = 42
# Characters beyond ASCII that are not letters, by Unicode category: where
# each kind stands (an opening guillemet before a word, a dash between
# words, a sign after a digit) tells as much as a letter does.
PUNCT_CLASSES = {"Ps": 36, "Pi": 36, "Pe": 37, "Pf": 37, "Pd": 38, "Po": 39, "Pc": 39,
                 "Sm": 40, "Sc": 40, "Sk": 40, "So": 40, "Zs": 41, "Zl": 41, "Zp": 41}


def char_class(ch):
    """The model's class of a character. ASCII punctuation, digits and spaces
    are class 0; the punctuation, spaces and signs beyond ASCII (the dashes,
    guillemets, numero sign and no-break space of Russian typography) are
    learned like the letters; letters of other alphabets, box drawing and blocks are class
    35: rare in Russian text, and the mark of a text read in the wrong
    codepage. Classes 36 to 41 are the kinds of punctuation, signs and spaces
    beyond ASCII."""
    low = ch.lower()
    i = LETTERS.find(low) if len(low) == 1 else -1
    if i >= 0:
        return i + 1
    if "a" <= low <= "z":
        return 34
    if ord(ch) < 0x80:
        return 0
    category = unicodedata.category(ch)
    if category.startswith("L") or "\u2500" <= ch <= "\u25ff" or ch == "\ufffd":
        return 35
    return PUNCT_CLASSES.get(category, 35)


CODEPAGES = (("Windows-1251", "cp1251"), ("code page 866", "cp866"), ("KOI8-R", "koi8_r"))


def byte_classes(codec):
    """Class of each byte of an 8-bit codepage, plus 64 for a capital letter."""
    out = []
    for b in range(256):
        try:
            ch = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            out.append(35)
            continue
        c = char_class(ch)
        if 1 <= c <= 33 and ch != ch.lower():
            c |= 64
        out.append(c)
    return out


def fortunes():
    for path in sorted(glob.glob("/usr/share/games/fortunes/ru/*.u8")):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if line and line != "%":
                    yield line


TROFF_ESCAPES = re.compile(r"\\f\[?[A-Z]*\]?|\\f.|\\\(..|\\[-&,/e|^ ]|\\\*\(..|\\\*.")


def manpages():
    for path in sorted(glob.glob("/usr/share/man/ru/man*/*.gz")):
        try:
            with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith((".", "'")):
                        continue
                    line = TROFF_ESCAPES.sub("", line).strip()
                    if line:
                        yield line
        except OSError:
            continue


def words():
    with open("/usr/share/hunspell/ru_RU.dic", encoding="utf-8", errors="replace") as f:
        next(f)  # the word count
        for line in f:
            word = line.split("/")[0].strip()
            if word:
                yield word


# How many held-out lines of each source the repository keeps.
SAMPLE = {"fortunes": 1500, "manpages": 1500, "words": 3000}


def held_out(line):
    return zlib.crc32(line.encode("utf-8")) % 10 == 0


def main():
    counts = [[0] * CLASSES for _ in range(CLASSES)]
    lower_upper = 0  # a small Russian letter followed by a capital
    letter_pairs = 0
    kept = {"fortunes": [], "manpages": [], "words": []}
    for source, lines in (("fortunes", fortunes()), ("manpages", manpages()), ("words", words())):
        for line in lines:
            if held_out(line):
                kept[source].append(line)
                continue
            prev = 0
            prev_ch = " "
            for ch in line:
                c = char_class(ch)
                if 1 <= c <= 33 and 1 <= prev <= 33:
                    letter_pairs += 1
                    if prev_ch == prev_ch.lower() and ch != ch.lower():
                        lower_upper += 1
                prev_ch = ch
                if c == 35 or prev == 35:
                    prev = c
                    continue
                if not (c == 0 and prev == 0):
                    counts[prev][c] += 1
                prev = c
            counts[prev][0] += 1

    model = [[0] * CLASSES for _ in range(CLASSES)]
    for a in range(CLASSES):
        total = sum(counts[a]) + CLASSES - 1
        for b in range(CLASSES):
            model[a][b] = round(100 * math.log((counts[a][b] + 1) / total)) if 35 not in (a, b) else 0

    header = os.path.join(ROOT, "src", "codepage", "russian_model.h")
    with open(header, "w", encoding="utf-8") as out:
        out.write("// Derived by src/codepage/derive/russian_model.py from Russian text in Debian\n")
        out.write("// packages (fortunes-ru, manpages-ru, hunspell-ru); do not edit.\n")
        out.write("// kPairLog[a][b]: ln P(class b | class a) in hundredths. Classes: 0 not a\n")
        out.write("// letter, 1-33 the Russian letters (\u0430..\u044f, \u0451 after \u0435, any case), 34 a Latin\n")
        out.write("// letter, 35 any other character (not learned), 36-41 punctuation, signs\n")
        out.write("// and spaces beyond ASCII by Unicode category.\n")
        out.write("#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace codepage {\n\n")
        out.write(f"inline constexpr int kModelClasses = {CLASSES};\n")
        out.write("inline constexpr std::array<std::array<std::int16_t, kModelClasses>, kModelClasses> kPairLog = {{\n")
        for a in range(CLASSES):
            out.write("    {{" + ", ".join(str(v) for v in model[a]) + "}},\n")
        out.write("}};\n\n")
        out.write("// ln P(a small Russian letter is followed by a capital | two Russian letters\n")
        out.write("// in a row), in hundredths: the mark of capitals and small letters swapped.\n")
        out.write(f"inline constexpr int kLowerUpperLog = {round(100 * math.log((lower_upper + 1) / (letter_pairs + 2)))};\n\n")
        out.write("// The class of each byte of Windows-1251, code page 866 and KOI8-R, with 64\n")
        out.write("// added for a capital letter.\n")
        out.write("inline constexpr std::array<std::array<std::uint8_t, 256>, 3> kByteClass = {{\n")
        for title, codec in CODEPAGES:
            classes = byte_classes(codec)
            out.write(f"    {{{{  // {title}\n")
            for hi in range(16):
                out.write("        " + ", ".join(f"{v:3d}" for v in classes[hi * 16:hi * 16 + 16]) + ",\n")
            out.write("    }},\n")
        out.write("}};\n\n}  // namespace codepage\n")

    data = os.path.join(ROOT, "tests", "codepage", "data", "heldout.txt")
    os.makedirs(os.path.dirname(data), exist_ok=True)
    with open(data, "w", encoding="utf-8") as out:
        out.write("# Held-out Russian text (never seen by the model): source<TAB>line.\n")
        for source, lines in kept.items():
            step = max(1, len(lines) // SAMPLE[source])
            for line in lines[::step][:SAMPLE[source]]:
                if any(ch.lower() in LETTERS for ch in line):  # lines with no Russian word tell nothing
                    out.write(f"{source}\t{line}\n")
    print(f"pairs counted: {sum(map(sum, counts))}; held out:",
          ", ".join(f"{k} {len(v)}" for k, v in kept.items()))


if __name__ == "__main__":
    main()

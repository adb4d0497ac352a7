#!/usr/bin/env python3
"""Writes src/codepage/unicode_tables.h: for Windows-1251, code page 866 and
KOI8-R (RFC 1489), the Unicode code point of every byte, as Python's codecs
define them. The test suite checks every byte against glibc iconv, a second
reader of the same published definitions.

    python3 src/codepage/derive/unicode_tables.py > src/codepage/unicode_tables.h
"""
import sys

CODECS = [("kWin1251ToUnicode", "cp1251", "Windows-1251"),
          ("kCp866ToUnicode", "cp866", "IBM code page 866"),
          ("kKoi8ToUnicode", "koi8_r", "KOI8-R (RFC 1489)")]


def row(codec):
    points = []
    for b in range(256):
        try:
            points.append(ord(bytes([b]).decode(codec)))
        except UnicodeDecodeError:
            points.append(0xFFFF)  # no character at this byte
    return points


def main():
    out = sys.stdout
    out.write("// Derived by src/codepage/derive/unicode_tables.py; do not edit.\n")
    out.write("// The Unicode code point of every byte of the three 8-bit codepages;\n")
    out.write("// 0xFFFF marks a byte with no character (Windows-1251 0x98).\n")
    out.write("#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace codepage {\n\n")
    out.write("using UnicodeTable = std::array<std::uint16_t, 256>;\n")
    out.write("inline constexpr std::uint16_t kNoCharacter = 0xFFFF;\n")
    for name, codec, title in CODECS:
        points = row(codec)
        out.write(f"\n// {title}.\ninline constexpr UnicodeTable {name} = {{{{\n")
        for hi in range(16):
            cells = ", ".join(f"0x{p:04X}" for p in points[hi * 16:hi * 16 + 16])
            out.write(f"    {cells},  // 0x{hi:X}0\n")
        out.write("}};\n")
    out.write("\n}  // namespace codepage\n")


if __name__ == "__main__":
    main()

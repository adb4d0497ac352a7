#!/usr/bin/env python3
"""Writes src/audio/id3v2/extended_genres.h: the genre names 126 to 191 of the
common extension of the ID3v1 list, as python3-mutagen (a Debian package)
lists them, so that ID3v2 genre references read as other tools read them.

    python3 src/audio/id3v2/derive/extended_genres.py > src/audio/id3v2/extended_genres.h
"""
from mutagen._constants import GENRES

names = GENRES[126:192]
print("// Derived by src/audio/id3v2/derive/extended_genres.py from python3-mutagen's list;")
print("// do not edit. Genres 126 to 191, the common extension of the ID3v1 list.")
print("#pragma once\n\n#include <array>\n#include <string_view>\n\nnamespace audio::id3v2 {\n")
print(f"inline constexpr std::array<std::string_view, {len(names)}> kExtendedGenres = {{")
for i in range(0, len(names), 4):
    print("    " + " ".join(f'"{n}",' for n in names[i:i + 4]))
print("};\n\n}  // namespace audio::id3v2")

#!/usr/bin/env python3
"""mutagen reading what mpgReadInfo gives of any format: the tags and the
stream's properties. mutagen_formats.py DIR FIRST COUNT EXT"""
import sys

import mutagen

folder, first, count, ext = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
total = 0
for i in range(first, first + count):
    f = mutagen.File("%s/t%05d.%s" % (folder, i, ext))
    if f is None:
        continue
    total += len(f.tags or []) + int(f.info.length * 1000)
print(total)

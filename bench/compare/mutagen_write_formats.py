#!/usr/bin/env python3
"""mutagen making the same edit as mpgWriteInfo on any format: the title (of
a given length) and the artist. mutagen_write_formats.py DIR COUNT EXT LENGTH"""
import sys

import mutagen

folder, count, ext, length = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
title = "New title".ljust(length, ".")[:length]
for i in range(count):
    f = mutagen.File("%s/t%05d.%s" % (folder, i, ext), easy=ext == "mp3")
    if ext == "m4a":
        f.tags["\xa9nam"], f.tags["\xa9ART"] = [title], ["Someone"]
    else:
        f.tags["title"], f.tags["artist"] = [title], ["Someone"]
    f.save()

"""mutagen making the same ID3v2 edit as mpgWriteInfo.
mutagen_write.py DIR COUNT TITLE-LENGTH"""
import sys
import mutagen.id3

folder, count, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
title = "New title".ljust(length, ".")[:length]
for i in range(count):
    name = "%s/t%05d.mp3" % (folder, i)
    try:
        tags = mutagen.id3.ID3(name)
    except mutagen.id3.ID3NoHeaderError:
        tags = mutagen.id3.ID3()
    tags.add(mutagen.id3.TIT2(encoding=3, text=title))
    tags.add(mutagen.id3.TPE1(encoding=3, text="Someone"))
    tags.save(name, v1=1)

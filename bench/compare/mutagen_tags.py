"""mutagen reading the tag and header, or writing an ID3v1 tag.
mutagen_tags.py read|write DIR COUNT"""
import sys
import mutagen.id3
import mutagen.mp3

how, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
total = 0
for i in range(count):
    name = "%s/t%05d.mp3" % (folder, i)
    try:
        if how == "write":
            try:
                tags = mutagen.id3.ID3(name)
            except mutagen.id3.ID3NoHeaderError:
                tags = mutagen.id3.ID3()
            tags.add(mutagen.id3.TIT2(encoding=0, text="mutagen title"))
            tags.add(mutagen.id3.TPE1(encoding=0, text="Someone"))
            tags.save(name, v1=2, v2_version=3)
        else:
            audio = mutagen.mp3.MP3(name)
            total += audio.info.bitrate + len(str(audio.tags or ""))
    except Exception:
        pass
print(total)

// TagLib reading the ID3v1 tag and the audio properties, or writing an
// ID3v1 tag. taglib_tags read|write DIR COUNT
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

#include <cstdio>
#include <cstring>

// Goes through the numbered files with TagLib, setting title and artist in write mode, or else
// adding up text lengths and audio figures so that the values read are used.
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  bool write = std::strcmp(argv[1], "write") == 0;
  int count = std::atoi(argv[3]);
  unsigned long sum = 0;
  for (int i = 0; i < count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.mp3", argv[2], i);
    // Audio properties are read only in read mode.
    TagLib::MPEG::File f(name, !write, TagLib::AudioProperties::Fast);
    if (!f.isValid()) continue;
    if (write) {
      // True creates a missing tag; the file object owns it, so nothing is freed here.
      TagLib::ID3v1::Tag* tag = f.ID3v1Tag(true);
      tag->setTitle("TagLib title");
      tag->setArtist("Someone");
      f.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone);
    } else {
      TagLib::ID3v1::Tag* tag = f.ID3v1Tag(false);
      if (tag != nullptr) sum += tag->title().size() + tag->artist().size() + tag->album().size() + tag->year();
      if (f.audioProperties() != nullptr) sum += f.audioProperties()->bitrate() + f.audioProperties()->sampleRate();
    }
  }
  std::printf("%lu\n", sum);
}

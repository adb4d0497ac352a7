// TagLib reading what mpgReadInfo gives: title to genre, the length and the
// bit rate. taglib_info DIR FIRST COUNT [EXTENSION]   (files DIR/tNNNNN.mp3,
// or with the extension given: TagLib picks its reader by the name)
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const char* ext = argc == 5 ? argv[4] : "mp3";
  int first = std::atoi(argv[2]), count = std::atoi(argv[3]);
  unsigned long sum = 0;
  for (int i = first; i < first + count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.%s", argv[1], i, ext);
    TagLib::FileRef f(name, true, TagLib::AudioProperties::Average);
    if (f.isNull()) continue;
    if (TagLib::Tag* t = f.tag())
      sum += t->title().size() + t->artist().size() + t->album().size() + t->year() + t->track() + t->genre().size() +
             t->comment().size();
    if (TagLib::AudioProperties* a = f.audioProperties()) sum += a->lengthInMilliseconds() + a->bitrate();
  }
  std::printf("%lu\n", sum);
}

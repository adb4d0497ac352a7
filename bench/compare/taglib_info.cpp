// TagLib reading what mpgReadInfo gives: title to genre, the length and the
// bit rate. taglib_info DIR FIRST COUNT
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int first = std::atoi(argv[2]), count = std::atoi(argv[3]);
  unsigned long sum = 0;
  for (int i = first; i < first + count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.mp3", argv[1], i);
    TagLib::FileRef f(name, true, TagLib::AudioProperties::Average);
    if (f.isNull()) continue;
    if (TagLib::Tag* t = f.tag())
      sum += t->title().size() + t->artist().size() + t->album().size() + t->year() + t->track() + t->genre().size() +
             t->comment().size();
    if (TagLib::AudioProperties* a = f.audioProperties()) sum += a->lengthInMilliseconds() + a->bitrate();
  }
  std::printf("%lu\n", sum);
}

// TagLib listing every field of a file: its property map (every frame it
// names, user texts included) and the audio properties, the way a tag
// library's user lists a file. taglib_properties DIR FIRST COUNT
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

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
    TagLib::PropertyMap map = f.file()->properties();
    for (const auto& [key, values] : map) {
      sum += key.size();
      for (const TagLib::String& v : values) sum += v.size();
    }
    if (TagLib::AudioProperties* a = f.audioProperties()) sum += a->lengthInMilliseconds() + a->bitrate();
  }
  std::printf("%lu\n", sum);
}

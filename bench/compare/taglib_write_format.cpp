// TagLib making the same edit as mpgWriteInfo on any format: the title (of
// a given length) and the artist, through FileRef.
// taglib_write_format DIR COUNT EXT TITLE-LENGTH
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int count = std::atoi(argv[2]);
  std::string title = "New title";
  title.resize(static_cast<std::size_t>(std::atoi(argv[4])), '.');
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.%s", argv[1], i, argv[3]);
    TagLib::FileRef f(name, false);
    if (f.isNull() || f.tag() == nullptr) {
      ++failed;
      continue;
    }
    f.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
    f.tag()->setArtist("Someone");
    if (!f.save()) ++failed;
  }
  std::printf("%d\n", failed);
}

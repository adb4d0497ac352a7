// TagLib making the same ID3v2 edit as mpgWriteInfo: the title (of a given
// length) and the artist, saved as ID3v2.4. taglib_write DIR COUNT TITLE-LENGTH
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int count = std::atoi(argv[2]);
  std::string title = "New title";
  title.resize(static_cast<std::size_t>(std::atoi(argv[3])), '.');
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.mp3", argv[1], i);
    TagLib::MPEG::File f(name, false);
    if (!f.isValid()) continue;
    TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
    tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
    tag->setArtist("Someone");
    if (!f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4)) ++failed;
  }
  std::printf("%d\n", failed);
}

// The floor for tag reading and writing: only the unavoidable system calls.
// floor_tags read|write DIR COUNT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// Opens each numbered file and either reads its first 4 and last 128 bytes or writes a fixed ID3v1
// tag; files that don't open are skipped.
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  bool write = std::strcmp(argv[1], "write") == 0;
  int count = std::atoi(argv[3]);
  unsigned long sum = 0;
  for (int i = 0; i < count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.mp3", argv[2], i);
    int fd = open(name, write ? O_RDWR : O_RDONLY);
    if (fd < 0) continue;
    struct stat st;
    fstat(fd, &st);
    unsigned char tag[128] = {};
    if (write) {
      // The size test comes first so that the offset can't be negative.
      bool has = st.st_size >= 128 && pread(fd, tag, 3, st.st_size - 128) == 3 && std::memcmp(tag, "TAG", 3) == 0;
      std::memset(tag, 0, sizeof tag);
      std::memcpy(tag, "TAGFloor title", 14);
      // An existing tag is overwritten in place, otherwise one is appended: with 5000 bytes, at
      // offset 4872 or 5000.
      sum += pwrite(fd, tag, 128, has ? st.st_size - 128 : st.st_size);
    } else {
      unsigned char head[4] = {};
      sum += pread(fd, head, 4, 0);
      if (st.st_size >= 128) sum += pread(fd, tag, 128, st.st_size - 128);
      sum += head[2] + tag[3];
    }
    close(fd);
  }
  std::printf("%lu\n", sum);
}

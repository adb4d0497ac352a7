// The floor for reading tags and audio properties: the system calls that a
// typical file needs and nothing else (open, fstat, one read from the start
// that covers an ID3v2 tag of a few KiB and the first frames, the last 128
// bytes, close). floor_info DIR FIRST COUNT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int first = std::atoi(argv[2]), count = std::atoi(argv[3]);
  unsigned long sum = 0;
  static unsigned char head[16384];
  for (int i = first; i < first + count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/t%05d.mp3", argv[1], i);
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    fstat(fd, &st);
    unsigned char tag[128] = {};
    sum += pread(fd, head, sizeof head, 0);
    if (st.st_size >= 128) sum += pread(fd, tag, 128, st.st_size - 128);
    sum += head[3] + tag[3];
    close(fd);
  }
  std::printf("%lu\n", sum);
}

// Converting chunks of 255 bytes from Windows-1251 to CP866, with the
// library's conversion or with iconv. convert_chunks lib|iconv COUNT
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codepage/convert.h"

// Runs COUNT conversions of one 255-byte chunk, changing one byte before each and adding the
// output byte at that position to a sum. Both encodings use one byte per character, so input and
// output positions agree.
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  long count = std::atol(argv[2]);
  std::string chunk;
  // As 7 and 64 share no factor, the bytes run through all of 0xC0 to 0xFF: i = 10 gives 70 % 64 =
  // 6, hence 0xC6.
  for (int i = 0; chunk.size() < 255; ++i) chunk += static_cast<char>(0xC0 + (i * 7) % 64);
  unsigned long sum = 0;
  if (std::strcmp(argv[1], "iconv") == 0) {
    iconv_t cd = iconv_open("CP866", "CP1251");
    char out[512];
    for (long i = 0; i < count; ++i) {
      chunk[i % 255] = static_cast<char>(0xC0 + i % 64);
      char* in = chunk.data();
      char* pout = out;
      std::size_t in_left = chunk.size(), out_left = sizeof out;
      iconv(cd, &in, &in_left, &pout, &out_left);
      sum += static_cast<unsigned char>(out[i % 255]);
    }
    iconv_close(cd);
  } else {
    for (long i = 0; i < count; ++i) {
      chunk[i % 255] = static_cast<char>(0xC0 + i % 64);
      text::Text t = codepage::ConvertCodepage(chunk, 1, 2);
      sum += t[i % 255];
    }
  }
  std::printf("%lu\n", sum);
}

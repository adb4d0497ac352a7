// Loading a file of settings and looking every key up once: the library's
// control file, or inih parsing into a hash map.
// ini_lookup lib|inih FILE COUNT
#include <ini.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "control/control_file.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int count = std::atoi(argv[3]);
  unsigned long sum = 0;
  if (std::strcmp(argv[1], "inih") == 0) {
    std::unordered_map<std::string, std::string> values;
    ini_parse(argv[2], [](void* user, const char* section, const char* name, const char* value) {
      auto& map = *static_cast<std::unordered_map<std::string, std::string>*>(user);
      map.emplace(std::string(section) + '\0' + name, value);
      return 1;
    }, &values);
    for (int i = 0; i < count; ++i) {
      auto it = values.find(std::string("default") + '\0' + "key" + std::to_string(i));
      if (it != values.end()) sum += it->second.size();
    }
  } else {
    control::ControlFile file{std::string(argv[2])};
    for (int i = 0; i < count; ++i) sum += file.GetValue("default", "key" + std::to_string(i)).size();
  }
  std::printf("%lu\n", sum);
}

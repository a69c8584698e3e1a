// Writes the fuzzer's seed corpus into the folder given as the only argument.
#include <cstdio>
#include <string>

#include "tests/support/seed_archives.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : tamwick::testing::SeedArchives()) {
    const std::string path = std::string(argv[1]) + "/" + name + ".rwd";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}

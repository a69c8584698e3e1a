// Writes a few archives whose names are valid and distinct on both Linux and Windows, for
// scripts/test-windows to extract with both builds of tamwick-cli and compare the trees.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tgck_builder.h"

using tamwick::testing::ArchiveSpec;
using tamwick::testing::U16;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
  auto layoutOf = [](std::vector<tamwick::testing::BuilderEntry> entries) {
    ArchiveSpec layout;
    layout.entries = std::move(entries);
    return layout;
  };
  const struct {
    const char* file;
    ArchiveSpec layout;
  } archives[] = {
      {"Plain.rwd", layoutOf({{U16("readme.txt"), "hello\r\nworld\n"},
                          {U16("maps/level1.map"), std::string("\0\1\2\xff", 4)},
                          {U16("maps\\deep\\level2.map"), "backslashed"},
                          {U16("empty.dat"), ""}})},
      {"Unicode.rwd", layoutOf({{U16("données/名前.txt"), "unicode"},
                            {U16("Ελληνικά/ß.bin"), "greek"},
                            {U16(std::string(120, 'd') + "/" + std::string(120, 'f')),
                             "long path"}})},
      {"Large.rwd", layoutOf({{U16("big/one.bin"), large},
                          {U16("big/two.bin"), large.substr(1000)},
                          {U16("small.txt"), "s"}})},
  };
  for (const auto& archive : archives) {
    std::ofstream out(folder + "/" + archive.file, std::ios::binary);
    out << tamwick::testing::BuildArchive(archive.layout);
    if (!out) return 1;
  }
  return 0;
}

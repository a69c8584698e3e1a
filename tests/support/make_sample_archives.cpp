// Writes a few archives whose names are valid and distinct on both Linux and Windows, for
// scripts/test-windows to extract with both builds of tamwick-cli and compare the trees. With
// --hostile it writes Hostile.rwd instead: names that Windows would misread between two files
// that are fine, for the Windows build to refuse one by one.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/tgck_builder.h"

using tamwick::testing::ArchivePlan;
using tamwick::testing::BuilderEntry;
using tamwick::testing::U16;

namespace {

ArchivePlan LayoutOf(std::vector<BuilderEntry> entries) {
  ArchivePlan layout;
  layout.entries = std::move(entries);
  return layout;
}

std::vector<std::pair<const char*, ArchivePlan>> SampleArchives() {
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
  return {
      {"Plain.rwd", LayoutOf({{U16("readme.txt"), "hello\r\nworld\n"},
                              {U16("maps/level1.map"), std::string("\0\1\2\xff", 4)},
                              {U16("maps\\deep\\level2.map"), "backslashed"},
                              {U16("empty.dat"), ""}})},
      {"Unicode.rwd",
       LayoutOf({{U16("données/名前.txt"), "unicode"},
                 {U16("Ελληνικά/ß.bin"), "greek"},
                 {U16(std::string(120, 'd') + "/" + std::string(120, 'f')), "long path"}})},
      {"Large.rwd", LayoutOf({{U16("big/one.bin"), large},
                              {U16("big/two.bin"), large.substr(1000)},
                              {U16("small.txt"), "s"}})},
  };
}

// Every name but the first and the last is refused on Windows; scripts/test-windows counts the
// refusals against the names between them.
std::vector<std::pair<const char*, ArchivePlan>> HostileArchive() {
  const char* const hostile[] = {
      "C:x",
      "C:\\x",
      "a:b",
      "ab:c",
      "\\\\server\\share\\x",
      "\\\\?\\C:\\x",
      "\\\\.\\x",
      "//server/share/y",
      "con",
      "NUL.txt",
      "com1.dat",
      "lpt9",
      "COM\u00B9",
      "conin$",
      "aux/readme.txt",
      "maps/nul",
      "trail.",
      "trail ",
      "dir./x",
      "a<b",
      "a>b",
      "a|b",
      "a\"b",
      "a?b",
      "a*b",
      "tab\tx",
      "\x01",
      "..\\x",
      "../x",
      "maps/../../x",
  };
  std::vector<BuilderEntry> entries{{U16("ok/first.txt"), "first"}};
  for (const char* name : hostile) entries.push_back({U16(name), "hostile"});
  entries.push_back({U16("ok/last.txt"), "last"});
  return {{"Hostile.rwd", LayoutOf(std::move(entries))}};
}

}  // namespace

int main(int argc, char** argv) {
  const bool hostile = argc == 3 && std::string_view(argv[1]) == "--hostile";
  if (argc != 2 && !hostile) {
    std::fprintf(stderr, "usage: %s [--hostile] FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[argc - 1];
  for (const auto& [file, layout] : hostile ? HostileArchive() : SampleArchives()) {
    std::ofstream out(folder + "/" + file, std::ios::binary);
    out << tamwick::testing::BuildArchive(layout);
    if (!out) return 1;
  }
  return 0;
}

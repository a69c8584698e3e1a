/*
 * Each seed is a plan that BuildArchive turns into bytes, paired with a label. Many start from one
 * small well-formed tree and change a field or two; others list entries of their own. Overrides
 * such as entryCount or dataSize change only the number stored, not the bytes laid out. The last
 * two seeds are cut from finished bytes instead.
 */
#include "tests/support/seed_archives.h"

#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

ArchivePlan Tree() {
  ArchivePlan s;
  // The entries mix both separators, a name without a folder and an empty file. The third content
  // starts with a zero byte, so it needs its explicit length of 3.
  s.entries = {{U16("top.txt"), "top"},
               {U16("maps/a.txt"), "forward"},
               {U16("maps\\deep\\b.bin"), std::string("\0\xff\x01", 3)},
               {U16("empty"), ""}};
  return s;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SeedArchives() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&](const char* name, const ArchivePlan& layout) {
    seeds.emplace_back(name, BuildArchive(layout));
  };

  add("tree", Tree());
  add("empty", ArchivePlan{});
  {
    ArchivePlan s = Tree();
    s.junk = true;
    s.dataAreaOffset = 20;
    add("junk-and-offset", s);
  }
  {
    ArchivePlan s = Tree();
    s.directoryOffset = 0;
    add("directory-first", s);
  }
  {
    ArchivePlan s = Tree();
    s.dataAreaOffset = 0xFFFFFFFC;  // wraps to position 8
    add("wrapped-data-area", s);
  }
  {
    ArchivePlan s;
    s.entries = {{U16("whole"), "0123456789"},
                 {U16("dup"), "first"},
                 {U16("dup"), "second"},
                 {U16("part"), ""}};
    // "part" stores nothing itself: it names bytes 3 to 6 of the data area, which are "3456"
    // inside "whole".
    s.entries[3].dataOffset = 3;
    s.entries[3].dataSize = 4;
    add("overlap-and-duplicates", s);
  }
  {
    ArchivePlan s;
    s.entries = {
        {U16("long"), "abc"}, {U16("outside"), ""}, {U16("negative"), ""}, {U16("fine"), "ok"}};
    s.entries[0].dataSize = 1u << 30;
    s.entries[1].dataOffset = 0x40000000;
    s.entries[1].dataSize = 10;
    // Read as a signed number, this offset is -256.
    s.entries[2].dataOffset = 0xFFFFFF00;
    s.entries[2].dataSize = 10;
    add("bytes-beyond-the-file", s);
  }
  {
    ArchivePlan s;
    // Built in pieces, because a literal with a zero in it would be cut there on its way into
    // std::string.
    std::u16string nul = U16("a");
    nul.push_back(0);
    nul += U16("../b");
    s.entries = {{U16(".."), "1"},           {U16("a/../../b"), "2"}, {U16("..\\x"), "3"},
                 {U16("/abs"), "4"},         {U16("C:\\x"), "5"},     {nul, "6"},
                 {U16("\x01\x1f\x7f"), "7"}, {U16(""), "8"},          {U16("dir/"), "9"},
                 {U16("./."), "10"}};
    s.entries.push_back({std::u16string(1, char16_t(0xD800)), "11"});
    add("hostile-names", s);
  }
  {
    ArchivePlan s;
    // Both orders of the clash: the file before the entry below it, then the reverse.
    s.entries = {{U16("a"), "file"},
                 {U16("a/b"), "under a file"},
                 {U16("c/d"), "x"},
                 {U16("c"), "over a folder"}};
    add("file-folder-clashes", s);
  }
  {
    ArchivePlan s;
    s.entries = {{U16(std::string(200, 'd') + "/" + std::string(56, 'f')), "257 units"},
                 {U16(std::string(300, 'n')), "too long for a name"}};
    add("long-names", s);
  }
  {
    ArchivePlan s = Tree();
    s.entryCount = -1;
    add("negative-count", s);
  }
  {
    ArchivePlan s = Tree();
    s.entries[2].nameLength = -3;
    add("negative-name-length", s);
  }
  {
    ArchivePlan s = Tree();
    s.entryCount = 9;
    add("count-beyond-directory", s);
  }
  {
    ArchivePlan s = Tree();
    s.trailerDirectoryOffset = 0x7FFFFF00;
    add("directory-outside", s);
  }
  {
    ArchivePlan s;
    for (int i = 0; i < 40; ++i) {
      s.entries.push_back({U16("set/" + std::to_string(i % 7) + "/f" + std::to_string(i)),
                           std::string(static_cast<std::size_t>(i), char('a' + i % 26))});
    }
    add("many-entries", s);
  }
  {
    ArchivePlan s = Tree();
    s.magic = "tgck";
    add("lower-case-magic", s);
  }
  // Cut short inside the directory, and inside the trailer.
  const std::string tree = BuildArchive(Tree());
  // The tree takes 495 bytes: header 12, files 13, directory 182, trailer 288. Keeping 195 drops
  // the directory's last 12 bytes; keeping 395 leaves 188 of the trailer.
  seeds.emplace_back("cut-directory", tree.substr(0, tree.size() - 300));
  seeds.emplace_back("cut-trailer", tree.substr(0, tree.size() - 100));
  return seeds;
}

}  // namespace tamwick::testing

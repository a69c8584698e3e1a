/*
 * Checks the TGCK reader and its UTF-8 conversion against archives built byte by byte in temporary
 * folders. A plan is turned into an image, written to disk, opened, and walked until Next or
 * NextSelected returns false. Open reports a wrong magic or an impossible layout, while damage
 * inside the directory shows up during the walk. That is why the tests ask for problem() after the
 * walk has ended.
 */
#include <gtest/gtest.h>

#include "archive/tgck/entry_selection.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_reader.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

// Cuts the contents out of the file image at dataStart and dataSize, which checks that the reader
// gives positions counted from the start of the file. A failed Open yields an empty list, just as
// an archive without entries would, so pass `status` where the two must be told apart.
std::vector<std::pair<std::string, std::string>> ReadAll(const std::string& path,
                                                         OpenStatus* status = nullptr) {
  TgckReader reader;
  const OpenStatus s = reader.Open(path);
  if (status) *status = s;
  std::vector<std::pair<std::string, std::string>> out;
  if (s != OpenStatus::kOk) return out;
  const std::string image = ReadFile(path);
  TgckEntry e;
  while (reader.Next(e)) {
    out.emplace_back(ToUtf8(e.name),
                     image.substr(static_cast<std::size_t>(e.dataStart), e.dataSize));
  }
  return out;
}

// An unset directoryOffset leaves the directory where the builder puts it.
struct LayoutCase {
  const char* what;
  std::uint32_t dataAreaOffset;
  std::optional<std::uint32_t> directoryOffset;
  bool junk;
};

TEST(TgckReader, FindsEntriesWhereverTheLayoutPutsThem) {
  // The data area lies at 12 plus its offset in 32-bit arithmetic: 0xFFFFFFFC counts as -4, so 12
  // - 4 gives position 8, inside the header.
  const LayoutCase cases[] = {
      {"data area right behind the header", 0, std::nullopt, false},
      {"data area further on", 1000, std::nullopt, false},
      {"offset that wraps to position 8", 0xFFFFFFFCu, std::nullopt, false},
      {"directory at the start of the data area", 40, 0u, false},
      {"junk in every uninterpreted field", 7, std::nullopt, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ArchivePlan layout;
    // The explicit length keeps the leading zero byte, at which a plain literal would end as an
    // empty string.
    layout.entries = {{U16("a.txt"), "alpha"}, {U16("sub/b.bin"), std::string("\0\1\2", 3)}};
    layout.dataAreaOffset = c.dataAreaOffset;
    layout.directoryOffset = c.directoryOffset;
    layout.junk = c.junk;
    WriteFile(dir / "x.rwd", BuildArchive(layout));
    const auto entries = ReadAll(dir / "x.rwd");
    ASSERT_EQ(entries.size(), 2u) << c.what;
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"a.txt", "alpha"})) << c.what;
    EXPECT_EQ(entries[1].second, std::string("\0\1\2", 3)) << c.what;
  }
}

TEST(TgckReader, NamesEndAtTheirFirstZeroAndLongNamesAreReadWhole) {
  TempDir dir;
  ArchivePlan layout;
  const std::string longName(600, 'n');
  // The name holds five units and is cut to "ab", yet the reader must step over all five, or the
  // two entries behind it would be read from the wrong place.
  layout.entries = {{std::u16string(u"ab\0cd", 5), "1"}, {U16(longName), "2"}, {U16("z"), "3"}};
  WriteFile(dir / "x.rwd", BuildArchive(layout));
  const auto entries = ReadAll(dir / "x.rwd");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "ab");
  EXPECT_EQ(entries[1].first, longName);
  EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"z", "3"}));
}

// Compares case-sensitively on the converted name, so a name with an unpaired surrogate can still
// be picked by its ending.
struct PicksTextFiles : EntrySelection {
  bool Selects(std::string_view name) override { return name.ends_with(".txt"); }
};

// The walk every command makes: the picked entries in directory order, each with its name in
// UTF-8, and the directory's break told as Next tells it.
TEST(TgckReader, NextSelectedWalksThePickedEntriesWithTheirNamesInUtf8) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a.txt"), "1"},
                    {U16("sub/\xC3\xA9.bin"), "2"},
                    {std::u16string(u"\xD800.txt"), "3"},
                    {U16("b.bin"), "4"},
                    {U16("c.txt"), "5"}};
  layout.entries[4].nameLength = -1;  // the directory cannot be read past the fourth entry
  WriteFile(dir / "x.rwd", BuildArchive(layout));
  PicksTextFiles textFiles;
  const struct {
    EntrySelection* selection;
    std::vector<std::string> names;
  } cases[] = {
      {nullptr, {"a.txt", "sub/\xC3\xA9.bin", "\xEF\xBF\xBD.txt", "b.bin"}},
      {&textFiles, {"a.txt", "\xEF\xBF\xBD.txt"}},
  };
  for (const auto& c : cases) {
    TgckReader reader;
    ASSERT_EQ(reader.Open(dir / "x.rwd"), OpenStatus::kOk);
    TgckEntry entry;
    // Starts with text in it, so a walk that appended to the name instead of replacing it would
    // fail.
    std::string name = "left over";
    std::vector<std::string> names;
    while (reader.NextSelected(entry, name, c.selection)) names.push_back(name);
    EXPECT_EQ(names, c.names);
    // Entries passed over count too: the text filter yields two names, but the index stands at 4
    // in both cases. The fifth entry, c.txt, would match the filter and is still not given out,
    // because its name length is negative.
    EXPECT_EQ(reader.index(), 4);
    EXPECT_FALSE(reader.problem().empty());
  }
}

// Covers a high surrogate with no partner and a low one left over after a complete pair. Each
// becomes U+FFFD, the bytes EF BF BD, while the pair itself becomes one four-byte character.
TEST(TgckReader, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(ToUtf8(u"\U0001F600\xDC00"), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(u"\u00e9"), "\xC3\xA9");
}

TEST(TgckReader, TellsABadMagicFromAMalformedLayout) {
  // `problem` is a piece to be found in the reader's message, not the whole of it.
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    OpenStatus status;
    const char* problem;
  };
  auto layout = [] {
    ArchivePlan s;
    s.entries = {{U16("a"), "x"}};
    return s;
  };
  // The magic is judged first: an empty file has a bad magic, while 104 bytes that begin with TGCK
  // are malformed, since a trailer takes 288.
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, OpenStatus::kBadMagic, ""},
      {"magic in lower case",
       [&] {
         auto s = layout();
         s.magic = "tgck";
         return BuildArchive(s);
       },
       OpenStatus::kBadMagic, ""},
      {"header without a trailer", [] { return std::string("TGCK") + std::string(100, '\0'); },
       OpenStatus::kMalformed, "too short"},
      {"negative entry count",
       [&] {
         auto s = layout();
         s.entryCount = -5;
         return BuildArchive(s);
       },
       OpenStatus::kMalformed, "negative (-5)"},
      {"directory past the end",
       [&] {
         auto s = layout();
         s.trailerDirectoryOffset = 0x10000000u;
         return BuildArchive(s);
       },
       OpenStatus::kMalformed, "outside the file"},
      {"directory before the start",
       [&] {
         auto s = layout();
         // Taken as signed this is -256, which leads to a place before the file's first byte.
         s.trailerDirectoryOffset = 0xFFFFFF00u;
         return BuildArchive(s);
       },
       OpenStatus::kMalformed, "outside the file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "x.rwd", c.bytes());
    TgckReader reader;
    EXPECT_EQ(reader.Open(dir / "x.rwd"), c.status) << c.what;
    EXPECT_NE(reader.problem().find(c.problem), std::string::npos)
        << c.what << ": " << reader.problem();
  }
}

// A file of `size` bytes (288 to 299) whose trailer starts inside the header: one entry "a",
// whose 4 stored bytes are the file's bytes 12 to 15, its directory in trailer record 3.
std::string OverlappingArchive(std::size_t size) {
  std::string b(size, '\0');
  b.replace(0, 4, "TGCK");
  // Writes the value with its lowest byte first, so 196 becomes C4 00 00 00.
  const auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  const std::size_t trailer = size - 288;
  put32(trailer + 72, 0);  // the data area right behind the header, at 12
  const std::size_t directory = size - 80;
  // Directory positions count from the end of the 12-byte header: with 288 bytes the directory is
  // at 208 and 196 is stored.
  put32(trailer + 96 + 72, static_cast<std::uint32_t>(directory - 12));
  // The directory opens with its number of entries, and the first entry follows at once.
  put32(directory, 1);
  // The length counts UTF-16 units, so the one-letter name fills bytes 6 and 7 and the data offset
  // starts at 8.
  b[directory + 4] = 1;  // NameLength
  b[directory + 6] = 'a';
  put32(directory + 8, 0);   // DataOffset
  put32(directory + 16, 4);  // DataSize
  b.replace(12, 4, "data");
  return b;
}

TEST(TgckReader, ATrailerMayOverlapTheHeader) {
  // The trailer starts at 0, 1, 7 and 11. At 299 bytes it shares just the header's last byte, and
  // from 300 on the two would no longer overlap.
  for (const std::size_t size : {288u, 289u, 295u, 299u}) {
    SCOPED_TRACE(size);
    TempDir dir;
    WriteFile(dir / "x.rwd", OverlappingArchive(size));
    OpenStatus status;
    EXPECT_EQ(ReadAll(dir / "x.rwd", &status),
              (std::vector<std::pair<std::string, std::string>>{{"a", "data"}}));
    EXPECT_EQ(status, OpenStatus::kOk);
  }
  TempDir dir;
  // One byte less than a trailer takes, so the size check must refuse it although the magic is
  // right.
  WriteFile(dir / "x.rwd", OverlappingArchive(288).substr(0, 287));
  TgckReader reader;
  EXPECT_EQ(reader.Open(dir / "x.rwd"), OpenStatus::kMalformed);
  EXPECT_EQ(reader.problem(), "the file is too short to hold a trailer");
}

TEST(TgckReader, StopsAtADirectoryThatBreaksOff) {
  // `readable` is how many entries Next gives out before it stops. The messages number entries
  // from 1, so damage to entries[1] is reported as entry 2.
  struct Case {
    const char* what;
    std::function<void(ArchivePlan&)> change;
    std::size_t readable;
    const char* problem;
  };
  const Case cases[] = {
      // Nothing bounds the directory but the end of the file, so the zeroed trailer reads as
      // eleven more entries with empty names before the directory runs out.
      {"count larger than the directory", [](ArchivePlan& s) { s.entryCount = 100000; }, 13,
       "ends after 13 of 100000"},
      {"negative name length", [](ArchivePlan& s) { s.entries[1].nameLength = -1; }, 1,
       "entry 2 has a negative name length"},
      {"name length past the end", [](ArchivePlan& s) { s.entries[1].nameLength = 30000; }, 1,
       "ends after 1 of 2"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ArchivePlan layout;
    layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}};
    c.change(layout);
    WriteFile(dir / "x.rwd", BuildArchive(layout));
    TgckReader reader;
    // Open succeeds on all of these, because the directory's entries are not checked until the
    // walk reaches them.
    ASSERT_EQ(reader.Open(dir / "x.rwd"), OpenStatus::kOk) << c.what;
    TgckEntry e;
    std::size_t n = 0;
    while (reader.Next(e)) ++n;
    EXPECT_EQ(n, c.readable) << c.what;
    EXPECT_NE(reader.problem().find(c.problem), std::string::npos)
        << c.what << ": " << reader.problem();
  }
}

}  // namespace
}  // namespace tamwick::testing

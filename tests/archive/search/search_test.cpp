/*
 * Tests the text search over archives built in memory. A test lays out an ArchivePlan,
 * BuildArchive turns it into bytes, a MemoryDisk holds them under a name, and SearchArchive reads
 * them there, calling a Recorder for hits and notices and asking it whether to stop. The Recorder
 * writes each call down as a line, so comparing its list also checks the order of the calls. Entry
 * numbers count from 1 and offsets from 0. Tests that need other details of a hit derive from
 * Recorder and call SearchArchive themselves.
 */
#include "archive/search/search.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive/disk/copy_window.h"
#include "archive/tgck/entry_pattern.h"
#include "tests/support/memory_disk.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

// Every hit and notice as one line: "2@14 utf16 3:the [hit] here incomplete".
class Recorder : public SearchListener {
 public:
  bool Found(const SearchHit& hit) override {
    std::string line = std::to_string(hit.index) + "@" + std::to_string(hit.offset);
    if (hit.form == HitForm::kUtf16) line += " utf16";
    if (hit.form == HitForm::kLatin1) line += " latin1";
    if (hit.text) {
      std::string text = hit.lineText;
      // The closing bracket goes in first, since an insert at the mark's start would shift its
      // end. In "the knight costs 5" the mark starts at 4 and is 6 long, so "]" goes in at 10 and
      // then "[" at 4.
      text.insert(hit.markStart + hit.markLength, "]");
      text.insert(hit.markStart, "[");
      line += " " + std::to_string(hit.line) + ":" + text;
    }
    if (hit.incomplete) line += " incomplete";
    told.push_back(line);
    // False ends the current entry only; the entries after it are still searched.
    return !namesOnly;
  }
  void Notice(const SearchNotice& notice) override {
    const char* kind = notice.kind == SearchNotice::Kind::kRefused      ? "refused "
                       : notice.kind == SearchNotice::Kind::kIncomplete ? "incomplete "
                                                                        : "unreadable ";
    told.push_back(kind + std::to_string(notice.index) + ": " + notice.detail);
  }
  // An empty std::function tests as false, so it is not called (that would throw) and the search
  // runs to its end.
  bool StopRequested() override { return stop && stop(); }

  std::vector<std::string> told;
  bool namesOnly = false;
  std::function<bool()> stop;
};

// Writes the low byte first and adds no byte order mark: 'k' (0x006B) becomes 6B 00. Callers that
// want the mark put it in front themselves.
std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The values fill SearchQuery by position. Its three flags are all bools, so reordering them there
// would still compile and would swap their meaning here.
SearchQuery Query(std::string text, bool ignoreCase = false, bool wholeWord = false,
                  bool hex = false) {
  return {std::move(text), ignoreCase, wholeWord, hex};
}

struct Searched {
  SearchSummary summary;
  std::vector<std::string> told;
};

// The recorder is a copy: the caller's own `told` stays empty, and the lines are read from the
// result. A class derived from Recorder would lose its overrides in that copy.
Searched Search(const ArchivePlan& plan, const SearchQuery& query, Recorder recorder = {},
                EntrySelection* selection = nullptr) {
  const std::string bytes = BuildArchive(plan);
  MemoryDisk disk;
  disk.AddArchive("a.rwd", bytes);
  const SearchSummary summary = SearchArchive("a.rwd", query, recorder, selection, disk);
  return {summary, recorder.told};
}

TEST(SearchArchive, FindsEachFormOfTheText) {
  const std::string utf16Text = "\xFF\xFE" + Utf16(u"first\r\nthe Knight costs 5\r\n");
  // The length is given because the first byte is zero, where a plain C string would end. The
  // letters start at byte 3, and the 16th byte is the literal's own terminator.
  const std::string binary = std::string("\x00\x01\x02k\x00n\x00i\x00g\x00h\x00t\x00", 16);
  const struct {
    std::string what;
    std::vector<BuilderEntry> entries;
    SearchQuery query;
    std::vector<std::string> told;
  } kCases[] = {
      {"UTF-8 as typed",
       {{U16("a.txt"), "one\nthe knight costs 5\nKNIGHT\n"}},
       Query("knight"),
       {"1@8 2:the [knight] costs 5"}},
      {"UTF-8, letter case ignored",
       {{U16("a.txt"), "one\nthe knight costs 5\nKNIGHT\n"}},
       Query("Knight", true),
       {"1@8 2:the [knight] costs 5", "1@23 3:[KNIGHT]"}},
      {"UTF-16LE text, with its line ends",
       {{U16("a.txt"), utf16Text}},
       Query("Knight"),
       {"1@24 utf16 2:the [Knight] costs 5"}},
      {"UTF-16LE text, its first line without the byte order mark",
       {{U16("a.txt"), utf16Text}},
       Query("first"),
       {"1@2 utf16 1:[first]"}},
      {"UTF-16LE text, letter case kept", {{U16("a.txt"), utf16Text}}, Query("KNIGHT"), {}},
      {"UTF-16LE text, letter case ignored, found",
       {{U16("a.txt"), utf16Text}},
       Query("KNIGHT", true),
       {"1@24 utf16 2:the [Knight] costs 5"}},
      {"UTF-16LE in a binary file, at an odd place",
       {{U16("b.bin"), binary}},
       Query("knight", true),
       {"1@3 utf16"}},
      {"Latin-1 and UTF-8 of one word",
       {{U16("l.txt"), "caf\xE9 CAF\xC9"}, {U16("u.txt"), "caf\xC3\xA9 CAF\xC3\x89"}},
       Query("caf\xC3\xA9"),
       {"1@0 latin1 1:[caf\xC3\xA9] CAF\xC3\x89", "2@0 1:[caf\xC3\xA9] CAF\xC3\x89"}},
      {"Latin-1 and UTF-8 of one word, letter case ignored",
       {{U16("l.txt"), "caf\xE9 CAF\xC9"}, {U16("u.txt"), "caf\xC3\xA9 CAF\xC3\x89"}},
       Query("CAF\xC3\xA9", true),
       {"1@0 latin1 1:[caf\xC3\xA9] CAF\xC3\x89", "1@5 latin1 1:caf\xC3\xA9 [CAF\xC3\x89]",
        "2@0 1:[caf\xC3\xA9] CAF\xC3\x89", "2@6 1:caf\xC3\xA9 [CAF\xC3\x89]"}},
      {"Cyrillic, letter case ignored",
       {{U16("r.txt"), "\xD0\xA0\xD1\x8B\xD1\x86\xD0\xB0\xD1\x80\xD1\x8C"}},
       Query("\xD1\x80\xD1\x8B\xD1\x86\xD0\xB0\xD1\x80\xD1\x8C", true),
       {"1@0 1:[\xD0\xA0\xD1\x8B\xD1\x86\xD0\xB0\xD1\x80\xD1\x8C]"}},
      {"whole words only",
       {{U16("w.txt"), "knights knight _knight (knight) caf\xC3\xA9knight knight"}},
       Query("knight", false, true),
       {"1@8 1:knights [knight] _knight (knight) caf\xC3\xA9knight knight",
        "1@24 1:knights knight _knight ([knight]) caf\xC3\xA9knight knight",
        "1@44 1:knights knight _knight (knight) caf\xC3\xA9knight [knight]"}},
      {"hex bytes in a binary file",
       {{U16("b.bin"), std::string("\x00\x01\xDE\xAD\xBE\xEF\x00", 7)}},
       Query("de AD beef", false, false, true),
       {"1@2"}},
      {"a control character in a line is shown escaped",
       {{U16("c.txt"), "a\x1B[31mknight\r\n"}},
       Query("knight"),
       {"1@6 1:a\\x1B[31m[knight]"}},
  };
  // Offsets count the entry's stored bytes, while line and mark refer to the text as shown. In the
  // UTF-16 file "Knight" is at 24: 2 for the byte order mark, then 11 characters of 2 bytes. The
  // escape character is one stored byte but four shown ones, so that hit is at offset 6 with its
  // mark at 9. Hits in binary entries have no line part.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ArchivePlan plan;
    plan.entries = c.entries;
    EXPECT_EQ(Search(plan, c.query).told, c.told);
  }
}

// Lines of 1000 bytes, "kNight" written over the bytes at each of `places`.
std::string LinesWith(std::size_t size, const std::vector<std::size_t>& places) {
  std::string bytes(size, 'x');
  // Each line is 999 characters and its newline, so a byte at `place` is on line place / 1000 + 1.
  // A place with a remainder of 994 or more would overwrite a newline and put the later line
  // numbers off by one.
  for (std::size_t i = 999; i < size; i += 1000) bytes[i] = '\n';
  for (const std::size_t place : places) bytes.replace(place, 6, "kNight");
  return bytes;
}

TEST(SearchArchive, HitsAcrossTheWindowsEdgesAreFoundOnceWithTheirLines) {
  constexpr std::size_t kWindow = CopyWindow::kSize;
  // On either side of where the second window takes over from the first (1280 bytes before the
  // first one's end), across that end, and far on, with no hit before it in its window.
  const std::vector<std::size_t> places = {10, kWindow - 1280 - 4, kWindow - 1280 + 2, kWindow - 3,
                                           2 * kWindow + 501};
  ArchivePlan plan;
  plan.entries = {{U16("big.txt"), LinesWith(3 * kWindow, places)}};
  for (const bool ignoreCase : {false, true}) {
    SCOPED_TRACE(ignoreCase);
    std::vector<std::string> expected;
    for (const std::size_t place : places) {
      expected.push_back("1@" + std::to_string(place) + " " + std::to_string(place / 1000 + 1));
    }
    const std::string bytes = BuildArchive(plan);
    MemoryDisk disk;
    disk.AddArchive("a.rwd", bytes);
    // Records only the offset and the line number, as the shown lines would be long, and checks
    // the marked text on the spot. Returning true matters: all the hits are in one entry, and
    // false would end it after the first.
    struct Places : Recorder {
      bool Found(const SearchHit& hit) override {
        told.push_back("1@" + std::to_string(hit.offset) + " " + std::to_string(hit.line));
        EXPECT_EQ(hit.lineText.substr(hit.markStart, hit.markLength), "kNight");
        return true;
      }
    } found;
    SearchArchive("a.rwd", Query(ignoreCase ? "KNIGHT" : "kNight", ignoreCase), found, nullptr,
                  disk);
    EXPECT_EQ(found.told, expected);
  }
}

TEST(SearchArchive, ALongLineIsCutAroundTheHit) {
  ArchivePlan plan;
  std::string line(5000, 'y');
  line.replace(2500, 6, "knight");
  plan.entries = {{U16("long.txt"), line}};
  struct Line : Recorder {
    bool Found(const SearchHit& hit) override {
      text = hit.lineText;
      mark = hit.markStart;
      return true;
    }
    std::string text;
    std::size_t mark = 0;
  } found;
  const std::string bytes = BuildArchive(plan);
  MemoryDisk disk;
  disk.AddArchive("a.rwd", bytes);
  SearchArchive("a.rwd", Query("knight"), found, nullptr, disk);
  // Up to 256 bytes are kept on either side of the hit, 518 in all here. The mark is counted in
  // this cut text, so it is 256 and not the 2500 of the whole line.
  EXPECT_EQ(found.text, std::string(256, 'y') + "knight" + std::string(256, 'y'));
  EXPECT_EQ(found.mark, 256u);
}

TEST(SearchArchive, TellsIncompleteAndRefusedEntriesAndPicksBySelection) {
  ArchivePlan plan;
  plan.entries = {{U16("../evil.txt"), "knight"},
                  {U16("folder/"), ""},
                  {U16("a.dat"), "knight"},
                  {U16("b.txt"), "a knight\n"}};
  // Past the archive's end: the directory's bytes are held as its, and read as binary.
  plan.entries[3].dataSize = 1000;
  const std::string bytes = BuildArchive(plan);
  // What the archive holds of b.txt runs from the start of its data to the archive's end, so it
  // includes the directory stored behind it.
  const std::size_t held = bytes.size() - bytes.find("a knight\n");
  const Searched all = Search(plan, Query("knight"));
  EXPECT_EQ(
      all.told,
      (std::vector<std::string>{
          "refused 1: the name leads out of the target folder", "3@0 1:[knight]", "4@2 incomplete",
          "incomplete 4: the archive holds " + std::to_string(held) + " of its 1000 bytes"}));
  // The refused entry and the folder are not counted as searched; only a.dat and b.txt are.
  EXPECT_EQ(all.summary.searched, 2);
  EXPECT_EQ(all.summary.hits, 2u);

  // An entry that is not picked gives no notice either, so the refused name is silent here. The
  // hit keeps its number in the archive, 3, though it is the only entry visited.
  PatternSelection selection({"*.dat"}, {});
  EXPECT_EQ(Search(plan, Query("knight"), {}, &selection).told,
            (std::vector<std::string>{"3@0 1:[knight]"}));
}

TEST(SearchArchive, StopEndsTheSearchAndNamesOnlyEndsAnEntry) {
  ArchivePlan plan;
  plan.entries = {{U16("a.txt"), "knight knight"}, {U16("b.txt"), "knight"}};
  Recorder once;
  once.namesOnly = true;
  EXPECT_EQ(Search(plan, Query("knight"), once).told,
            (std::vector<std::string>{"1@0 1:[knight] knight", "2@0 1:[knight]"}));

  int asked = 0;
  Recorder stopping;
  // Says no twice and yes from the third question on. The counter is captured by reference, so it
  // goes on counting in the copy of the recorder that Search() uses. Both hits in a.txt are told
  // by then, the one in b.txt is not.
  stopping.stop = [&asked] { return ++asked > 2; };
  const Searched stopped = Search(plan, Query("knight"), stopping);
  EXPECT_TRUE(stopped.summary.stopped);
  EXPECT_EQ(stopped.told,
            (std::vector<std::string>{"1@0 1:[knight] knight", "1@7 1:knight [knight]"}));
}

TEST(SearchArchive, AnUnusableArchiveOrQueryIsTold) {
  MemoryDisk disk;
  disk.AddArchive("bad.rwd", "not an archive at all");
  Recorder recorder;
  EXPECT_EQ(SearchArchive("bad.rwd", Query("x"), recorder, nullptr, disk).unusable,
            "not a TGCK archive");
  // QueryProblem gives an empty string for a usable query, as for "de ad" below, where a space may
  // part the bytes. "abc" fails because its third digit has no partner.
  EXPECT_EQ(QueryProblem(Query("")), "an empty search text");
  EXPECT_EQ(QueryProblem(Query("abc", false, false, true)),
            "'abc' is not hex: two digits (0-9, a-f) a byte");
  EXPECT_EQ(QueryProblem(Query("de ad", false, false, true)), "");
  // 600 letters are only 600 bytes as typed but 1200 in UTF-16, so the limit of 1024 is not on the
  // typed length alone.
  EXPECT_EQ(QueryProblem(Query(std::string(600, 'a'))),
            "the search text is longer than 1024 bytes");
}

}  // namespace
}  // namespace tamwick::testing

// tamwick-cli repack and create, driven as a user would: extract, change the tree, repack, and
// read the new archive back with list, extract and the bytes themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/commands.h"
#include "sysutils/paths.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reads four bytes as a little-endian number, from the highest byte down: 10 01 00 00 in hex gives
// 0x110, which is 272. The cast matters where char is signed, because a byte above 0x7F would
// otherwise spread its sign over the upper bits. The caller must make sure that at + 3 lies inside
// the string.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Every byte of an archive that the format leaves to its writer, read independently of the
// engine: header bytes 4-11, the trailer without its two words, each record's name as stored and
// its four uninterpreted words.
struct Uninterpreted {
  std::string header;
  std::string trailer;
  std::vector<std::string> records;
  // The comparison takes in all three members, so one EXPECT_EQ covers the header, the trailer and
  // the records in their order.
  bool operator==(const Uninterpreted&) const = default;
};

// Finds its way from the end: the last 288 bytes are the trailer, one word in it leads to the data
// area and another from there to the directory. The archive must be whole and well formed, since
// the offsets are followed as they stand.
Uninterpreted UninterpretedOf(const std::string& archive) {
  Uninterpreted u;
  u.header = archive.substr(4, 8);
  const std::size_t trailer = archive.size() - 288;
  u.trailer = archive.substr(trailer);
  // The stored value counts from the end of the 12-byte header, and the directory's value on the
  // next line counts from the start of the data area.
  const std::uint32_t dataArea = 12 + Le32(archive, trailer + 72);
  const std::size_t directory = dataArea + Le32(archive, trailer + 96 + 72);
  // These two words are positions, which rightly change when data grows or the layout is
  // normalised. With zeros in their place, archives that differ only in layout compare equal.
  u.trailer.replace(72, 4, 4, '\0');
  u.trailer.replace(96 + 72, 4, 4, '\0');
  const std::uint32_t count = Le32(archive, directory);
  std::size_t at = directory + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The name's length is a two-byte count of UTF-16 units, low byte first, so the name itself
    // takes twice as many bytes.
    const std::size_t units =
        static_cast<unsigned char>(archive[at]) | static_cast<unsigned char>(archive[at + 1]) << 8;
    const std::size_t words = at + 2 + 2 * units;
    std::string record = archive.substr(at, 2 + 2 * units);
    // Six words follow the name. Words 0 and 2 are left out because they may differ between two
    // archives that should compare equal; the other four close the record string as its last 16
    // bytes, which the tests below cut off and check.
    for (int w : {1, 3, 4, 5}) record += archive.substr(words + 4 * w, 4);
    u.records.push_back(record);
    // Six words of 4 bytes end the record. One named "a.txt" takes 2 + 10 + 24 = 36 bytes in the
    // directory.
    at = words + 24;
  }
  return u;
}

// The JSON holds one element for each archive named on the command line, and a single one is named
// here, hence index 0. A failed run is reported with its error text before the parser sees the
// output.
nlohmann::json Listing(const std::string& archive) {
  const CliRun run = Cli({"list", "--json", archive});
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::json::parse(run.out)[0]["entries"];
}

// A path below a folder given in UTF-8: a narrow path is in the ANSI code page on Windows.
fs::path Utf8Path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Takes a path and not a string, so names outside ASCII keep their meaning on Windows. Binary mode
// keeps line ends as given, and the temporary stream is closed at the end of the statement, so the
// file is complete when Put returns.
void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A changed file: longer by a few bytes, so that every offset after it moves.
void Change(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before Put opens the same file for writing and empties it; the bytes are already in
  // memory.
  in.close();
  // The suffix is 8 bytes long, and other tests count on that: the round trips add 8 to sizes and
  // offsets, and the in-place test expects "alpha" to grow from 5 to 13. A new suffix means
  // changing those numbers too.
  Put(path, bytes + "+changed");
}

// One row of the round-trip test. The defaults describe the plainest case: the archive comes back
// byte for byte, extract succeeds, and no file is changed. When change is set, changedPath must
// name the file that this very entry was extracted to.
struct RoundTrip {
  const char* what = "";
  ArchivePlan layout;
  bool plain = true;                  // repacked unchanged, the original comes back byte for byte
  std::optional<std::size_t> change;  // the entry whose file is changed, by index
  std::string changedPath;            // its path below the folder
  int extracted = 0;                  // extract's status: 1 where it refuses a name
};

RoundTrip Named(const char* what) {
  RoundTrip c;
  c.what = what;
  return c;
}

// Builds the archives for the round-trip test, each with one peculiarity that a repack could lose.
// Where a file is changed, its index decides which later entries must move.
std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;
  {
    RoundTrip c = Named("nested");
    // Both separators, a folder entry with no data and files at the top level. The changed entry
    // is the second, so three entries behind it have to move while "top.bin" stays where it is.
    c.layout.entries = {{U16("top.bin"), "top"},
                        {U16("a/b/c.txt"), "deep down"},
                        {U16("a\\d.txt"), "backslash"},
                        {U16("a/"), ""},
                        {U16("last.txt"), "the end"}};
    c.change = 1;
    c.changedPath = "a/b/c.txt";
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("unicode");
    // The names are spelled as UTF-8 bytes, so the test does not depend on the source file's
    // encoding. The last one begins with a character beyond U+FFFF, which takes two UTF-16 units:
    // its 5 characters are stored as 6 units.
    c.layout.entries = {
        {U16("\xC3\xBCn\xC3\xAF/\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82.txt"), "greek"},
        {U16("\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E.dat"), "japanese"},
        {U16("\xF0\x9F\x98\x80.txt"), "emoji"}};
    c.change = 2;
    c.changedPath = "\xF0\x9F\x98\x80.txt";
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("empty files");
    // The first file grows from 0 to 8 bytes, so an entry that was empty must gain data of its own
    // and push the ones behind it along.
    c.layout.entries = {{U16("empty"), ""}, {U16("dir/empty"), ""}, {U16("full"), "bytes"}};
    c.change = 0;
    c.changedPath = "empty";
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("257-unit names");
    // 128 + 1 + 128 = 257 units, more than one byte can count, so the high byte of the stored
    // length is in use. Each part of the path stays at 128 characters, which common file systems
    // accept.
    const std::string name = std::string(128, 'd') + "/" + std::string(128, 'f');
    c.layout.entries = {{U16(name), "long"}, {U16("short"), "s"}};
    c.change = 0;
    c.changedPath = name;
    cases.push_back(c);
  }
  cases.push_back(Named("0 entries"));
  {
    RoundTrip c = Named("shared data");
    c.layout.entries = {{U16("one.txt"), "shared bytes"}, {U16("two.txt"), ""}, {U16("x"), "x"}};
    // The second entry is pointed at the first one's data: offset 0 and the 12 bytes of "shared
    // bytes". The repacked archive must keep the two entries on one stretch of data and not store
    // it twice.
    c.layout.entries[1].dataOffset = 0;
    c.layout.entries[1].dataSize = 12;
    c.change = 2;
    c.changedPath = "x";
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("duplicate names, the first one's file");
    // Two entries carry the same name. A change to the file "dup.txt" belongs to entry 0 alone:
    // the listing compared at the end allows no other size to grow.
    c.layout.entries = {{U16("dup.txt"), "first"}, {U16("dup.txt"), "second"}, {U16("z"), "z"}};
    c.change = 0;
    c.changedPath = "dup.txt";
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("junk in every uninterpreted field");
    c.layout.entries = {{U16("a.txt"), "aaa"}, {U16("b/b.txt"), "bbbb"}, {U16("c.txt"), "c"}};
    // Without junk these fields could hold zeros, and a repack that dropped them would look the
    // same as one that carried them over.
    c.layout.junk = true;
    c.change = 1;
    c.changedPath = "b/b.txt";
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("a refused name carried as it is");
    // Extract refuses the first name, so no file in the folder stands for it and its bytes have to
    // come from the original archive. Extracting the repacked archive must end with status 1
    // again.
    c.layout.entries = {{U16("../evil.txt"), "evil"}, {U16("good.txt"), "good"}};
    c.change = 1;
    c.changedPath = "good.txt";
    c.extracted = 1;
    cases.push_back(c);
  }
  {
    RoundTrip c = Named("a gap before the data and the directory first");
    c.layout.entries = {{U16("a.txt"), "aaa"}, {U16("b.txt"), "bb"}};
    c.layout.dataAreaOffset = 16;
    c.layout.directoryOffset = 0;
    c.layout.junk = true;
    // Repack writes its own layout here, so the file cannot come back byte for byte. It must say
    // "normalised:", and the offsets are not predicted; the uninterpreted bytes still have to
    // match.
    c.plain = false;
    c.change = 0;
    c.changedPath = "a.txt";
    cases.push_back(c);
  }
  return cases;
}

// Each case is extracted, repacked unchanged, then repacked with one file changed. Both results
// are checked in three ways: by the raw bytes the format leaves to its writer, by extracting them
// again, and, for the changed one, by a listing predicted from the original's.
TEST(Repack, RoundTripsKeepEveryByteTheyDoNotChange) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string original = dir / "Data.rwd";
    const std::string image = BuildArchive(c.layout);
    WriteFile(original, image);
    // Without -o, extract puts the files in a folder beside the archive that is named after it, so
    // "Data.rwd" gives "Data". The paths below rely on that.
    const CliRun extract = Cli({"extract", "-q", original});
    ASSERT_EQ(extract.status, c.extracted) << extract.err;
    fs::create_directories(dir.path() / "Data");  // an empty archive makes no folder

    const CliRun same = Cli({"repack", original, dir / "Data", "-o", dir / "Same.rwd"});
    ASSERT_EQ(same.status, 0) << same.err;
    // The note must appear exactly when the layout had to change: its absence for a plain archive
    // is checked as much as its presence for the other.
    EXPECT_EQ(Has(same.out, "normalised:"), !c.plain) << same.out;
    const std::string unchanged = ReadFile(dir / "Same.rwd");
    if (c.plain) {
      EXPECT_EQ(unchanged, image);
    }
    EXPECT_EQ(UninterpretedOf(unchanged), UninterpretedOf(image));
    // The status is compared with that of the first extraction and not with 0, because a refused
    // name stays refused in the new archive.
    ASSERT_EQ(Cli({"extract", "-q", "-o", dir / "same", dir / "Same.rwd"}).status, extract.status);
    EXPECT_EQ(TreeOf(dir.path() / "same"), TreeOf(dir.path() / "Data"));
    if (!c.change) continue;

    // The path goes through Utf8Path because changedPath is UTF-8 and may hold characters that a
    // narrow path would misread on Windows.
    Change(dir.path() / Utf8Path("Data/" + c.changedPath));
    const CliRun changed = Cli({"repack", "-v", original, dir / "Data", "-o", dir / "New.rwd"});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_TRUE(Has(changed.out, "changed: ")) << changed.out;
    const std::string repacked = ReadFile(dir / "New.rwd");
    EXPECT_EQ(UninterpretedOf(repacked), UninterpretedOf(image));
    ASSERT_EQ(Cli({"extract", "-q", "-o", dir / "new", dir / "New.rwd"}).status, extract.status);
    EXPECT_EQ(TreeOf(dir.path() / "new"), TreeOf(dir.path() / "Data"));

    // The original's listing is edited into the one expected. In the "nested" case "deep down"
    // grows from 9 to 17 bytes and the three entries after it start 8 further on; names, order and
    // the rest of the listing must stay equal.
    nlohmann::json before = Listing(original);
    const nlohmann::json after = Listing(dir / "New.rwd");
    const std::size_t k = *c.change;
    before[k]["size"] = before[k]["size"].get<std::uint32_t>() + 8;
    if (c.plain) {
      for (std::size_t i = k + 1; i < before.size(); ++i) {
        before[i]["offset"] = before[i]["offset"].get<std::uint32_t>() + 8;
      }
    } else {
      // Normalising may move any entry, so the offsets are taken over from the result and the
      // comparison covers everything else.
      for (std::size_t i = 0; i < before.size(); ++i) before[i]["offset"] = after[i]["offset"];
    }
    EXPECT_EQ(after, before);
  }
}

// A folder as `extract` leaves it for a small archive, and an older NEW the run must not touch.
struct Outcomes {
  // The first member, because the initialisers of the paths below use it and members are
  // initialised in the order of their declaration.
  TempDir dir;
  std::string original = dir / "Data.rwd";
  std::string folder = dir / "Data";
  std::string output = dir / "New.rwd";

  // Leaves three things in the temporary folder: the archive, its extracted files in "Data", and
  // an output file that holds "previous" and no archive. The status of extract is not checked
  // here, so a layout it complains about can be used too.
  explicit Outcomes(ArchivePlan layout = Small()) {
    WriteFile(original, BuildArchive(layout));
    Cli({"extract", "-q", original});
    WriteFile(output, "previous");
  }
  // One entry at the top and one in a folder: enough for a file to change while the other is
  // missing, or for a whole folder to be swapped.
  static ArchivePlan Small() {
    ArchivePlan layout;
    layout.entries = {{U16("a.txt"), "alpha"}, {U16("maps/b.txt"), "beta"}};
    return layout;
  }
  // --force is always given, since the constructor has already put a file at the output path;
  // without it each run would end at that file. Further options go last, after the paths.
  CliRun Repack(std::vector<std::string> options = {}) const {
    std::vector<std::string> args{"repack", "--force", original, folder, "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    return Cli(args);
  }
  // Tells a run that stopped from one that wrote: an archive would have replaced the word
  // "previous".
  bool Untouched() const { return ReadFile(output) == "previous"; }
};

TEST(Repack, MissingAndExtraFilesAreListed) {
  {
    SCOPED_TRACE("a missing file keeps the archive's bytes");
    Outcomes o;
    fs::remove(o.folder + "/maps/b.txt");
    Change(o.folder + "/a.txt");
    const CliRun run = o.Repack();
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole output is compared. One file changed and one gone gives 0 unchanged, 1 changed and
    // 1 kept, and the kept entry is named above the totals.
    EXPECT_EQ(run.out,
              "kept from the archive: maps/b.txt\n"
              "Wrote " +
                  o.output + ": 2 entries (0 unchanged, 1 changed, 1 kept, 0 added)\n");
    ASSERT_EQ(Cli({"extract", "-q", "-o", o.dir / "x", o.output}).status, 0);
    EXPECT_EQ(TreeOf(o.dir.path() / "x"),
              (Tree{{"a.txt", "alpha+changed"}, {"maps/b.txt", "beta"}}));
  }
  {
    SCOPED_TRACE("an extra file is left out without --add");
    Outcomes o;
    WriteFile(o.folder + "/new.txt", "new");
    const CliRun run = o.Repack();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "not in the archive, left out: " + (o.dir / "Data/new.txt") + "\n"))
        << run.out;
    // Leaving the extra file out is not enough: the result must be the original byte for byte,
    // because the two files the archive knows are unchanged.
    EXPECT_EQ(ReadFile(o.output), ReadFile(o.original));
  }
  {
    SCOPED_TRACE("extra files are appended with --add, in the byte order of their paths");
    Outcomes o;
    // "z.txt" is written first but comes last in the output, since "m" sorts before "z". The order
    // of creation must not show.
    WriteFile(o.folder + "/z.txt", "zed");
    fs::create_directories(o.folder + "/maps/deep");
    WriteFile(o.folder + "/maps/deep/c.txt", "c");
    const CliRun run = o.Repack({"--add"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        Has(run.out, "added: " + ToRuleSeparators("maps/deep/c.txt") + "\nadded: z.txt\nnote: "))
        << run.out;
    const nlohmann::json listed = Listing(o.output);
    ASSERT_EQ(listed.size(), 4u);
    // Added entries come after the archive's own two, so they stand at index 2 and 3, named with
    // "/" on every system.
    EXPECT_EQ(listed[2]["name"], "maps/deep/c.txt");
    EXPECT_EQ(listed[3]["name"], "z.txt");
    const Uninterpreted u = UninterpretedOf(ReadFile(o.output));
    // The last 16 bytes of a record string are its four uninterpreted words. An added entry has no
    // earlier values to carry over, so they are zero.
    EXPECT_EQ(u.records[3].substr(u.records[3].size() - 16), std::string(16, '\0'));
    ASSERT_EQ(Cli({"extract", "-q", "-o", o.dir / "x", o.output}).status, 0);
    EXPECT_EQ(TreeOf(o.dir.path() / "x"), TreeOf(o.folder));
  }
}

// Each error names what it is about, and leaves the older NEW as it was.
TEST(Repack, AnEntryThatCannotBeWrittenBackWritesNothing) {
  // arrange changes the extracted folder before the repack, which then has to fail with the given
  // text.
  struct Case {
    const char* what;
    std::function<void(Outcomes&)> arrange;
    std::vector<std::string> options;
    std::string error;  // a part of the error output
  };
  ArchivePlan cut = Outcomes::Small();
  cut.entries[1].dataSize = 1 << 20;  // reaches past the archive's end
  // Messages count entries from 1, so entries[1] is "entry 2". In the last case the shift is done
  // in uintmax_t, as 1 << 31 does not fit a 32-bit int; it gives the 2147483648 bytes the message
  // quotes.
  const std::vector<Case> cases = {
      {"a cut-short entry whose file is missing",
       [](Outcomes& o) { fs::remove(o.folder + "/maps/b.txt"); },
       {},
       "entry 2 \"maps/b.txt\": the archive holds "},
#ifndef _WIN32
      {"a refused name with --add",
       [](Outcomes& o) { WriteFile(o.folder + "/back\\slash.txt", "x"); },
       {"--add"},
       "back\\slash.txt: refused: the name holds a '\\'"},
      {"a name that is not UTF-8 with --add",
       [](Outcomes& o) { WriteFile(o.folder + "/bad\xFF.txt", "x"); },
       {"--add"},
       "bad\\xFF.txt: refused: the name is not valid UTF-8"},
      {"a folder link pointing outside the folder",
       [](Outcomes& o) {
         // The link takes the place of the real folder and has a b.txt behind it. Had repack
         // followed it, "secret" would have gone into the archive with no missing file to report.
         fs::create_directories(o.dir.path() / "outside");
         WriteFile(o.dir / "outside/b.txt", "secret");
         fs::remove_all(o.folder + "/maps");
         fs::create_directory_symlink(o.dir.path() / "outside", o.folder + "/maps");
       },
       {},
       "Data/maps: a symbolic link or junction; repack follows no link"},
      {"a file grown past 2 GiB",
       [](Outcomes& o) { fs::resize_file(o.folder + "/a.txt", std::uintmax_t{1} << 31); },
       {},
       "entry 1 \"a.txt\" with the 2147483648 bytes of its file takes the new archive past the 2 "
       "GiB"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The archive is picked by the start of the case's description, so rewording that description
    // would silently hand the case the intact archive.
    Outcomes o(std::string(c.what).starts_with("a cut-short") ? cut : Outcomes::Small());
    c.arrange(o);
    const CliRun run = o.Repack(c.options);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, c.error)) << run.err;
    EXPECT_TRUE(Has(run.err, "Nothing written: " + o.output + " is as it was.\n")) << run.err;
    EXPECT_TRUE(o.Untouched());
  }
}

// The counterpart of the first case above: the archive's data ends too early, but a file is there
// to replace it, so nothing has to be read from the damaged entry.
TEST(Repack, ACutShortEntryWhoseFileIsThereTakesTheFile) {
  ArchivePlan cut = Outcomes::Small();
  cut.entries[1].dataSize = 1 << 20;
  Outcomes o(cut);
  const CliRun run = o.Repack();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "changed: maps/b.txt: the archive held ")) << run.out;
  // The size is taken from the file on disk and not written out, because extract could give back
  // only as much as the archive really held.
  EXPECT_EQ(Listing(o.output)[1]["size"], fs::file_size(o.folder + "/maps/b.txt"));
}

TEST(Repack, TheNewArchiveIsNeverTheOriginal) {
  Outcomes o;
  Change(o.folder + "/a.txt");
  const std::string before = ReadFile(o.original);
  // A second name for the same file. Comparing paths as text would miss it; the run has to notice
  // that both names lead to one file.
  fs::create_hard_link(o.original, o.dir / "Other.rwd");
  for (const std::string& other : {o.original, o.dir / "Other.rwd"}) {
    const CliRun run = Cli({"repack", o.original, o.folder, "-o", other});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, ": is " + o.original + " itself")) << run.err;
  }
  EXPECT_EQ(ReadFile(o.original), before);

  const CliRun inPlace = Cli({"repack", "--in-place", o.original, o.folder});
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  // "alpha" with "+changed" behind it: 5 + 8 = 13 bytes.
  EXPECT_EQ(Listing(o.original)[0]["size"], 13);
  // The other name still leads to the old file, so its bytes must be the old ones. Writing into
  // the original would have shown through both names.
  EXPECT_EQ(ReadFile(o.dir / "Other.rwd"), before);  // replaced, not written over
}

TEST(Repack, UsageErrors) {
  TempDir dir;
  // In order: no output named, two outputs that exclude each other, no folder, an empty output
  // name, and create without a folder. Each must give status 2, which sets a wrong command line
  // apart from the status 1 of a run that failed.
  const std::vector<std::vector<std::string>> cases = {
      {"repack", "a.rwd", "a"},
      {"repack", "a.rwd", "a", "-o", "b.rwd", "--in-place"},
      {"repack", "a.rwd", "-o", "b.rwd"},
      {"repack", "a.rwd", "a", "--output="},
      {"create", "a.rwd"},
  };
  for (const auto& args : cases) {
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_TRUE(Has(run.err, "Try 'tamwick-cli --help'.")) << run.err;
  }
}

TEST(Create, StoresAFolderInTheByteOrderOfItsPaths) {
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  // "b/empty" holds nothing and has to be stored as an entry itself. "a" and "b" hold something
  // and are known from their contents, which makes 4 entries and not 6.
  fs::create_directories(tree / "b/empty");
  fs::create_directories(tree / "a");
  Put(tree / "b/z.txt", "zzz");
  Put(tree / "a.txt", "");
  Put(tree / Utf8Path("a/\xC3\xA9.txt"), "accent");
  const CliRun run = Cli({"create", dir / "New.rwd", tree.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Wrote " + (dir / "New.rwd") + ": 4 entries\n");
  const nlohmann::json listed = Listing(dir / "New.rwd");
  // The order is that of the whole path's bytes: "." is 0x2E and "/" is 0x2F, so "a.txt" comes
  // before "a/é.txt". Sorting names folder by folder could give another order.
  const std::vector<std::pair<std::string, int>> expected = {
      {"a.txt", 0}, {"a/\xC3\xA9.txt", 6}, {"b/empty/", 0}, {"b/z.txt", 3}};
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listed[i]["name"], expected[i].first);
    EXPECT_EQ(listed[i]["size"], expected[i].second);
  }
  const std::string image = ReadFile(dir / "New.rwd");
  EXPECT_EQ(image.substr(0, 12), std::string("TGCK") + std::string(8, '\0'));
  const Uninterpreted u = UninterpretedOf(image);
  // UninterpretedOf has already blanked the two position words, so this covers the rest of the
  // trailer; the two words are checked by themselves further down.
  EXPECT_EQ(u.trailer, std::string(288, '\0'));
  for (const std::string& record : u.records) {
    EXPECT_EQ(record.substr(record.size() - 16), std::string(16, '\0'));
  }
  // The data right after the header, the directory right after the data.
  EXPECT_EQ(Le32(image, image.size() - 288 + 72), 0u);
  // 192 from the end is the trailer's second block of 96 bytes. Its word holds the length of the
  // data, 0 + 6 + 0 + 3 = 9, because the directory follows at once.
  EXPECT_EQ(Le32(image, image.size() - 192 + 72), 9u);
  ASSERT_EQ(Cli({"extract", "-q", "-o", dir / "x", dir / "New.rwd"}).status, 0);
  EXPECT_EQ(TreeOf(dir.path() / "x"), TreeOf(tree));
  EXPECT_TRUE(fs::is_directory(dir.path() / "x/b/empty"));
}

// Files are named in the host's separators, as every path of the folder is.
TEST(Create, VerboseNamesEachFileAdded) {
  TempDir dir;
  fs::create_directories(dir.path() / "tree/b/empty");
  Put(dir.path() / "tree/b/z.txt", "zzz");
  Put(dir.path() / "tree/a.txt", "");
  const CliRun run = Cli({"create", "-v", dir / "New.rwd", dir / "tree"});
  ASSERT_EQ(run.status, 0) << run.err;
  // An empty folder is named like a file, with its closing separator. The listing keeps "/" while
  // these lines follow the host, so the expected text goes through ToRuleSeparators.
  EXPECT_EQ(run.out, "added: a.txt\nadded: " + ToRuleSeparators("b/empty/") +
                         "\nadded: " + ToRuleSeparators("b/z.txt") + "\nWrote " +
                         (dir / "New.rwd") + ": 3 entries\n");
}

// A NEW that exists is replaced only with --force; --in-place is its own request.
TEST(Create, AnExistingNewIsReplacedOnlyWithForce) {
  Outcomes o;
  Change(o.folder + "/a.txt");
  WriteFile(o.dir / "notes.txt", "my notes");
  // Each row pairs a command line with the file it would replace: a file that is no archive, an
  // archive that is the source of other runs, and an earlier output.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"create", o.dir / "notes.txt", o.folder}, o.dir / "notes.txt"},
      {{"create", o.original, o.folder}, o.original},
      {{"repack", o.original, o.folder, "-o", o.output}, o.output},
  };
  for (const auto& [args, existing] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const std::string before = ReadFile(existing);
    CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1);
    // Nothing on the standard output: the refusal comes before any progress is reported.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tamwick-cli: " + existing + " exists; give --force to replace it\n");
    EXPECT_EQ(ReadFile(existing), before);

    std::vector<std::string> forced = args;
    // The option goes right after the command, and the rows between them cover both spellings, -f
    // and --force.
    forced.insert(forced.begin() + 1, args[0] == "create" ? "-f" : "--force");
    run = Cli(forced);
    EXPECT_EQ(run.status, 0) << run.err;
    // "notes.txt" lies beside the folder and not in it, so the count stays at 2. The second row
    // replaces the original with a new archive of the same two files, which the third row can then
    // repack.
    EXPECT_EQ(Listing(existing).size(), 2u);
  }
  // Has to follow the loop: only its last row turns the output from the word "previous" into an
  // archive that can be repacked in place.
  EXPECT_EQ(Cli({"repack", "--in-place", o.output, o.folder}).status, 0);
}

// NEW below FOLDER is not stored in itself, however often it is made again.
TEST(Create, TheNewArchiveIsNeverStoredInItself) {
  TempDir dir;
  fs::create_directories(dir.path() / "self");
  WriteFile(dir / "self/a.txt", "alpha");
  // The archive lies in the folder it is made from, so the second run finds the result of the
  // first among the files to store.
  const std::string archive = dir / "self/self.rwd";
  ASSERT_EQ(Cli({"create", archive, dir / "self"}).status, 0);
  const std::string first = ReadFile(archive);
  const CliRun again = Cli({"create", "--force", archive, dir / "self"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Has(again.out, "left out, the new archive itself: " + archive + "\n")) << again.out;
  // Equal bytes show that "a.txt" is still the one thing stored; an archive that took itself in
  // would grow with each run.
  EXPECT_EQ(ReadFile(archive), first);

  Outcomes o;
  const std::string inside = o.dir / "Data/New.rwd";
  WriteFile(inside, "previous");
  // With --add, a file the archive does not know would be appended, and the output is such a file
  // here. It must be left out, which makes the result equal to the original.
  const CliRun repacked = Cli({"repack", "--add", "--force", o.original, o.folder, "-o", inside});
  EXPECT_EQ(repacked.status, 0) << repacked.err;
  EXPECT_TRUE(Has(repacked.out, "left out, the new archive itself: " + inside + "\n"))
      << repacked.out;
  EXPECT_EQ(ReadFile(inside), ReadFile(o.original));
}

// A name the archive holds that no file of this system can have keeps the archive's bytes, as a
// missing file does.
TEST(Repack, ANameTooLongForTheFileSystemIsKeptFromTheArchive) {
  ArchivePlan layout = Outcomes::Small();
  // One path part of 257 characters is beyond the 255 that common file systems allow, though the
  // archive's two-byte length holds it easily. Extract can make no such file, so repack finds
  // none.
  const std::string longName(257, 'n');
  layout.entries.push_back({U16(longName), "long"});
  Outcomes o(layout);
  Change(o.folder + "/a.txt");
  const CliRun run = o.Repack();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "kept from the archive: " + longName + "\n")) << run.out;
  EXPECT_EQ(Listing(o.output)[2]["size"], 4);
}

// A file with two names may have one outside the folder: it is read only when asked.
TEST(Repack, AFileWithMoreThanOneNameIsReadOnlyWithHardLinks) {
  Outcomes o;
  WriteFile(o.dir / "outside.txt", "secret");
  // The extracted file has to go first, since a hard link cannot be created over an existing name.
  // The new link gives the outside file its second name, the "2 names" in the message.
  fs::remove(o.folder + "/maps/b.txt");
  fs::create_hard_link(o.dir / "outside.txt", o.folder + "/maps/b.txt");
  const std::string refused = (o.dir / "Data/maps/b.txt") +
                              ": a hard link, one file under 2 names, one of which may lie outside "
                              "the folder; it is not read\n";
  const std::string hint =
      "tamwick-cli: give --hard-links to read files that have more than one "
      "name\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"repack", "--force", o.original, o.folder, "-o", o.output},
           {"create", "--force", o.output, o.folder}}) {
    SCOPED_TRACE(args[0]);
    CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1);
    // Comparing the whole text shows that the hint and the closing line each come once. --force is
    // already given, so the refusal can only be about the link.
    EXPECT_EQ(run.err, refused + hint + "Nothing written: " + o.output + " is as it was.\n");
    EXPECT_TRUE(o.Untouched());
    std::vector<std::string> taking = args;
    taking.insert(taking.begin() + 1, "--hard-links");
    run = Cli(taking);
    EXPECT_EQ(run.status, 0) << run.err;
    // Each command extracts into a folder of its own name, so what one pass wrote cannot satisfy
    // the check of the other.
    ASSERT_EQ(Cli({"extract", "-q", "-o", o.dir / args[0], o.output}).status, 0);
    EXPECT_EQ(ReadFile(o.dir / (args[0] + "/maps/b.txt")), "secret");
    // Puts the marker back, because the next command's Untouched looks for it.
    WriteFile(o.output, "previous");
  }
}

#ifndef _WIN32
TEST(Create, RefusesWhatExtractCouldNotGiveBack) {
  struct Case {
    const char* name;
    std::string error;
  };
  // Two of these names cannot exist on Windows as written: the backslash separates folders there,
  // and the lone byte 0xFE is no valid UTF-8. That is why the test is built elsewhere only.
  const Case cases[] = {
      {"back\\slash", "refused: the name holds a '\\'"},
      {"bad\xFE", "refused: the name is not valid UTF-8"},
      {".tamwick-1-1.part", "refused: Tamwick gives such names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.path() / "tree");
    // One good file stands beside the refused one: a single refused name is enough for no archive
    // to be written at all.
    WriteFile(dir / "tree/fine.txt", "fine");
    WriteFile(dir / (std::string("tree/") + c.name), "x");
    const CliRun run = Cli({"create", dir / "New.rwd", dir / "tree"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, c.error)) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "New.rwd"));
  }
}
#endif

}  // namespace
}  // namespace tamwick::testing

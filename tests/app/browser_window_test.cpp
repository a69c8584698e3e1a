// The archive browser on whichever backend is built, driven through tests/components/driver.h:
// what it shows of a table of archives, sorting, the filter, extracting with the main window's
// machinery, Test, the preview, dragging out, the keyboard, Browse... and tamwick --browse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_form.h"
#include "app/gui_extract_host.h"
#include "app/launch.h"
#include "app/tamwick_main.h"
#include "browser/archive_index.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/paths.h"
#include "tests/app/program_windows.h"
#include "tests/components/driver.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;
using testing::ArchivePlan;
using testing::U16;
using Lines = std::vector<std::string>;
using Cells = std::vector<std::vector<std::string>>;
using Tree = std::vector<std::pair<std::string, std::string>>;

constexpr int kAllRows = 1000;

// Entries stored one after the other from the data area's start at 12, as the builder lays them.
ArchivePlan Plan(const std::vector<std::pair<std::string, std::string>>& entries) {
  ArchivePlan plan;
  for (const auto& [name, bytes] : entries) plan.entries.push_back({U16(name), bytes});
  return plan;
}

ArchivePlan ThreeFiles() {
  return Plan({{"a.txt", "A"}, {"sub/b.txt", "B"}, {"c.txt", "C"}});
}

std::string WithSeparator(const std::string& folder) {
  return folder + kHostRules.separator;
}

class Browser : public ::testing::Test {
 protected:
  Browser() {
    testing::ShowProgramWindows(main, progress, question);
  }
  ~Browser() override {
    testing::HideProgramWindows(main);
  }

  std::string Write(const std::string& name, const ArchivePlan& plan) {
    const std::string archive = dir / name;
    testing::WriteFile(archive, testing::BuildArchive(plan));
    return archive;
  }
  // A browser on the archive, on the screen and active.
  TBrowserForm& Open(const std::string& name, const ArchivePlan& plan) {
    TBrowserForm* browser = main.OpenBrowser(Write(name, plan));
    if (browser == nullptr) throw std::runtime_error("no browser on " + name);
    driver::ShowAndWait(*browser);
    return *browser;
  }
  Lines Log() const {
    Lines lines;
    for (int i = 0; i < main.Memo1->Lines().Count(); ++i) lines.push_back(main.Memo1->Lines()[i]);
    return lines;
  }
  static Lines Names(TBrowserForm& browser) {
    Lines names;
    for (const auto& row : driver::ShownRows(browser.Entries, kAllRows)) names.push_back(row.at(0));
    return names;
  }
  static bool Shows(TBrowserForm& browser, const Lines& names) { return Names(browser) == names; }
  // Whether the status line comes to show `text` (it is painted with the window).
  static ::testing::AssertionResult StatusTells(TBrowserForm& browser, const std::string& text) {
    if (driver::RunUntil(
            [&] { return driver::ShownText(*browser.Status).find(text) != std::string::npos; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the status line shows \"" << driver::ShownText(*browser.Status) << "\"";
  }
  static int RowNamed(TBrowserForm& browser, const std::string& name) {
    const Lines names = Names(browser);
    const auto found = std::find(names.begin(), names.end(), name);
    EXPECT_NE(found, names.end()) << name;
    return static_cast<int>(found - names.begin());
  }
  static void SelectRows(TBrowserForm& browser, const Lines& names) {
    bool first = true;
    for (const std::string& name : names) {
      driver::ClickRow(browser.Entries, RowNamed(browser, name), !first);
      first = false;
    }
  }
  // Extract selected... or Extract all... into `target`, until the main log says it is done.
  void ExtractInto(TButton* button, const std::string& target) {
    const int before = main.Memo1->Lines().Count();
    driver::WhenFolderDialog(target);
    driver::Click(button);
    ASSERT_TRUE(driver::RunUntil([&] {
      return main.Memo1->Lines().Count() > before && Log().back() == "Done extracting files";
    }));
  }

  // Answers the next overwrite question with `answer`: awaited only once the question is asked,
  // after the folder dialog that comes first.
  void AnswerTheQuestion(std::function<void(TForm& modal)> answer) {
    class Answering : public GuiExtractHost {
     public:
      Answering(TMemo& log, std::function<void(TForm&)> answer)
          : GuiExtractHost(log), answer_(std::move(answer)) {}
      OverwriteAnswer AskOverwrite(const std::string& path,
                                   std::optional<FileTime> written) override {
        if (answer_) driver::WhenModal(std::exchange(answer_, {}));
        return GuiExtractHost::AskOverwrite(path, written);
      }

     private:
      std::function<void(TForm&)> answer_;
    };
    main.SetExtractHost(std::make_unique<Answering>(*main.Memo1, std::move(answer)));
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

// The rows with the desktop's name for each file's type, whatever its words, as "<type>".
Cells Typed(Cells rows) {
  for (auto& row : rows) {
    std::string& type = row.at(kTypeColumn);
    const bool named = !type.empty() && type != "folder" && !type.starts_with("refused: ") &&
                       !type.starts_with("incomplete: ");
    if (named) type = "<type>";
  }
  return rows;
}

// The tree and the list of each archive: first as it opens, then after double clicks on the rows
// named in `open`, one folder after the other. "{held}" is what the archive holds of a cut entry.
TEST_F(Browser, ShowsTheFoldersAndEntriesOfEachArchive) {
  ArchivePlan cut = Plan({{"whole.txt", "w"}, {"maps/cut.bin", "cut"}});
  cut.entries.back().dataSize = 100000;
  const struct {
    const char* name;
    ArchivePlan plan;
    Lines nodes;
    Cells top;
    Lines open;
    Lines nodesThen;
    Cells rowsThen;
  } cases[] = {
      {"Nested.rwd",
       Plan({{"a/b/c.txt", "c"}, {"a/d.txt", "dd"}, {"e.txt", "eee"}}),
       {"Nested.rwd", "Nested.rwd/a"},
       {{"a", "", "folder", ""}, {"e.txt", "3 bytes", "<type>", "15"}},
       {"a", "b"},
       {"Nested.rwd", "Nested.rwd/a", "Nested.rwd/a/b"},
       {{"c.txt", "1 byte", "<type>", "12"}}},
      {"Unicode.rwd",
       Plan({{"\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0/\xc3\xbc"
              "ber.txt",
              "\xc3\xbc"},
             {"\xe6\x97\xa5\xe6\x9c\xac.txt", "j"}}),
       {"Unicode.rwd", "Unicode.rwd/\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0"},
       {{"\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0", "", "folder", ""},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "1 byte", "<type>", "14"}},
       {"\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0"},
       {"Unicode.rwd", "Unicode.rwd/\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0"},
       {{"\xc3\xbc"
         "ber.txt",
         "2 bytes", "<type>", "12"}}},
      {"Hostile.rwd",
       Plan({{"../evil.txt", "evil"}, {"\xe2\x80\xaegnp.exe", "x"}, {"ok.txt", "ok"}}),
       {"Hostile.rwd"},
       {{"../evil.txt", "4 bytes", "refused: the name leads out of the target folder", "12"},
        {"\\u202Egnp.exe", "1 byte", "<type>", "16"},
        {"ok.txt", "2 bytes", "<type>", "17"}},
       {},
       {"Hostile.rwd"},
       {}},
      {"Cut.rwd",
       cut,
       {"Cut.rwd", "Cut.rwd/maps"},
       {{"maps", "", "folder", ""}, {"whole.txt", "1 byte", "<type>", "12"}},
       {"maps"},
       {"Cut.rwd", "Cut.rwd/maps"},
       {{"cut.bin", "97.7 KiB", "incomplete: the archive holds {held} of its 100000 bytes", "13"}}},
      {"Folders.rwd",
       Plan({{"empty/", ""}, {"maps/deep/", ""}, {"maps/a.txt", "a"}}),
       {"Folders.rwd", "Folders.rwd/empty", "Folders.rwd/maps"},
       {{"empty", "", "folder", ""}, {"maps", "", "folder", ""}},
       {"maps"},
       {"Folders.rwd", "Folders.rwd/empty", "Folders.rwd/maps", "Folders.rwd/maps/deep"},
       {{"deep", "", "folder", ""}, {"a.txt", "1 byte", "<type>", "12"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBrowserForm& browser = Open(c.name, c.plan);
    const std::string held = std::to_string(fs::file_size(dir.path() / c.name) - 13);
    EXPECT_EQ(browser.Caption(), std::string(c.name) + " - Tamwick");
    EXPECT_EQ(driver::ShownHeadings(browser.Entries), (Lines{"Name", "Size", "Type", "Offset"}));
    EXPECT_EQ(driver::ShownNodes(browser.Folders), c.nodes);
    EXPECT_EQ(Typed(driver::ShownRows(browser.Entries, kAllRows)), c.top);
    // Folders and files alike show the desktop's icons, whatever they look like.
    for (int item = 0; item < browser.Entries->ItemCount(); ++item)
      EXPECT_TRUE(driver::ShowsIcon(browser.Entries, item)) << item;
    EXPECT_TRUE(driver::ShowsIcon(browser.Folders, browser::kTopFolder));
    if (c.open.empty()) continue;
    for (const std::string& folder : c.open) {
      driver::DoubleClickRow(browser.Entries, RowNamed(browser, folder));
    }
    EXPECT_EQ(driver::ShownNodes(browser.Folders), c.nodesThen);
    Cells rows = c.rowsThen;
    for (auto& row : rows) {
      if (const auto at = row[2].find("{held}"); at != std::string::npos) {
        row[2].replace(at, 6, held);
      }
    }
    EXPECT_EQ(Typed(driver::ShownRows(browser.Entries, kAllRows)), rows);
    EXPECT_EQ(driver::AccessibleRowName(browser.Entries, 0), rows[0][0]);
    // A size's tip is its exact count; any other cell's, its whole text.
    const int last = int(rows.size()) - 1;
    const std::string exact = driver::ToolTipOf(browser.Entries, last, kSizeColumn);
    EXPECT_TRUE(exact.ends_with(" bytes") || exact == "1 byte") << exact;
    EXPECT_EQ(driver::ToolTipOf(browser.Entries, last, kTypeColumn),
              driver::ShownRows(browser.Entries, kAllRows)[last][kTypeColumn]);
  }
}

// The columns are sized to what the archive's top folder holds as it opens; a name cut by its
// column reads whole in its tool tip.
TEST_F(Browser, TheColumnsAreSizedToTheirTextsAndACutNameReadsWholeInItsTip) {
  const std::string longName = std::string(90, 'n') + ".txt";
  TBrowserForm& wide = Open("Wide.rwd", Plan({{longName, "x"}}));
  TBrowserForm& narrow = Open("Narrow.rwd", Plan({{"a.txt", "x"}}));
  EXPECT_GT(wide.Entries->ColumnWidth(kNameColumn), narrow.Entries->ColumnWidth(kNameColumn));
  EXPECT_LT(narrow.Entries->ColumnWidth(kNameColumn), narrow.Scaled(200));
  EXPECT_LE(wide.Entries->ColumnWidth(kNameColumn), wide.Scaled(400)) << "the list's width";
  EXPECT_EQ(driver::ToolTipOf(wide.Entries, 0, kNameColumn), longName);
}

// A character that shows as nothing, in the archive's name or an entry's, is shown escaped in
// every place the window names them: its caption, the tree and the list.
TEST_F(Browser, NamesThatWouldHideACharacterAreShownEscaped) {
  // Named in UTF-8 whatever the system's narrow code page is.
  const fs::path file = dir.path() / fs::path(u8"Da\u200Bta.rwd");
  const std::u8string name = file.u8string();
  const std::string archive(name.begin(), name.end());
  std::ofstream(file, std::ios::binary)
      << testing::BuildArchive(Plan({{"con\u200Bfig.ini", "c"}, {"tag\U000E0041/x", "x"}}));
  TBrowserForm* browser = main.OpenBrowser(archive);
  ASSERT_NE(browser, nullptr);
  driver::ShowAndWait(*browser);
  EXPECT_EQ(browser->Caption(), "Da\\u200Bta.rwd - Tamwick");
  EXPECT_EQ(driver::ShownNodes(browser->Folders),
            (Lines{"Da\\u200Bta.rwd", "Da\\u200Bta.rwd/tag\\U000E0041"}));
  EXPECT_EQ(Names(*browser), (Lines{"tag\\U000E0041", "con\\u200Bfig.ini"}));
}

// Folders stay first, by name; a second click on a heading turns the order round.
TEST_F(Browser, AClickOnAHeadingSortsByItAndASecondTurnsTheOrderRound) {
  TBrowserForm& browser =
      Open("Sort.rwd", Plan({{"b.txt", "bbb"}, {"A.dat", "a"}, {"c.bin", "cc"}, {"z/x", "x"}}));
  const struct {
    BrowserColumn column;
    Lines names;
  } clicks[] = {
      {kNameColumn, {"z", "A.dat", "b.txt", "c.bin"}},
      {kNameColumn, {"z", "c.bin", "b.txt", "A.dat"}},
      {kSizeColumn, {"z", "A.dat", "c.bin", "b.txt"}},
      {kSizeColumn, {"z", "b.txt", "c.bin", "A.dat"}},
      {kTypeColumn, {"z", "c.bin", "A.dat", "b.txt"}},
      {kOffsetColumn, {"z", "b.txt", "A.dat", "c.bin"}},
      {kOffsetColumn, {"z", "c.bin", "A.dat", "b.txt"}},
  };
  EXPECT_EQ(Names(browser), (Lines{"z", "b.txt", "A.dat", "c.bin"})) << "directory order";
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.column);
    driver::ClickHeading(browser.Entries, click.column);
    EXPECT_EQ(Names(browser), click.names);
  }
}

// A word matches anywhere in the stored name, a pattern the whole name, letter case ignored; the
// matches of the whole archive are shown with their paths. Escape gives the folder back.
TEST_F(Browser, TheFilterShowsTheMatchesOfTheWholeArchiveWithTheirPaths) {
  TBrowserForm& browser = Open(
      "Filter.rwd",
      Plan({{"maps/deep/b.txt", "b"}, {"maps/a.TXT", "a"}, {"top.txt", "t"}, {"readme.md", "r"}}));
  const Lines top{"maps", "top.txt", "readme.md"};
  ASSERT_EQ(Names(browser), top);
  const struct {
    const char* typed;
    Lines shown;
  } cases[] = {
      {"TXT", {"maps/deep/b.txt", "maps/a.TXT", "top.txt"}},
      {"*.md", {"readme.md"}},
      {"m[a]ps/*", {"maps/deep/b.txt", "maps/a.TXT"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    driver::PressCtrl('F');
    EXPECT_EQ(driver::Focused(browser), "Filter");
    driver::Type(c.typed);
    EXPECT_TRUE(driver::RunUntil([&] { return Shows(browser, c.shown); }))
        << "shows " << ::testing::PrintToString(Names(browser));
    EXPECT_TRUE(StatusTells(browser, std::to_string(c.shown.size()) + " match"));
    driver::Press(driver::Key::kEscape);
    EXPECT_EQ(browser.Filter->Text(), "");
    EXPECT_EQ(Names(browser), top);
  }
}

// Selected rows (a folder: all below it) and the whole archive, each into a folder asked for,
// through the main window: its log goes on, its overwrite question asks, and the browser's status
// line sums it up. Every extract and repack action is off while the extraction runs.
TEST_F(Browser, ExtractsTheSelectionOrAllThroughTheMainWindow) {
  TBrowserForm& browser = Open("Data.rwd", ThreeFiles());
  TBrowserForm& other = Open("Other.rwd", ThreeFiles());
  driver::ShowAndWait(browser);
  const std::string target = dir / "picked";
  fs::create_directory(target);
  const Lines before = Log();

  SelectRows(browser, {"sub", "c.txt"});
  ExtractInto(browser.ExtractSelected, target);
  EXPECT_EQ(testing::TreeOf(target), (Tree{{"c.txt", "C"}, {"sub/b.txt", "B"}}));
  Lines log = before;
  log.push_back(ArchiveStatusText(dir / "Data.rwd", WithSeparator(target)));
  log.push_back("Done extracting files");
  EXPECT_EQ(Log(), log);
  EXPECT_TRUE(StatusTells(browser, "Extracted 2 files to"));
  EXPECT_EQ(main.WrittenFolder(), WithSeparator(target));

  // All of it again: the first file there is asked about, and No to All keeps both.
  testing::WriteFile(dir / "picked/c.txt", "old");
  std::vector<bool> enabled;
  std::string asked;
  AnswerTheQuestion([&](TForm& modal) {
    asked = question.Filename->Caption();
    for (TBrowserForm* form : {&browser, &other}) {
      for (TButton* button : {form->ExtractSelected, form->ExtractAll, form->Repack}) {
        enabled.push_back(button->Enabled());
      }
    }
    driver::Click(modal.Control<TButton>("NoToAll"));
  });
  ExtractInto(browser.ExtractAll, target);
  EXPECT_EQ(asked, (fs::path(target) / "sub" / "b.txt").make_preferred().string());
  EXPECT_EQ(enabled, std::vector<bool>(6, false));
  EXPECT_EQ(testing::TreeOf(target), (Tree{{"a.txt", "A"}, {"c.txt", "old"}, {"sub/b.txt", "B"}}));
  EXPECT_TRUE(StatusTells(browser, "2 existing files kept."));
  for (TBrowserForm* form : {&browser, &other}) {
    EXPECT_TRUE(form->ExtractSelected->Enabled() && form->ExtractAll->Enabled() &&
                form->Repack->Enabled());
  }
  EXPECT_EQ(Log().size(), before.size() + 5) << "two lines each and the kept files";
}

// A file that cannot be made (its name is longer than any folder takes) is named in the status
// line, by Extract all into a folder asked for as by a drag into the program's own folder; the
// rest is written all the same.
TEST_F(Browser, AFileThatCannotBeWrittenIsNamedInTheStatusLine) {
  const std::string tooLong(300, 'n');
  const ArchivePlan plan = Plan({{"a.txt", "A"}, {tooLong, "N"}, {"c.txt", "C"}});
  const std::string target = dir / "picked";
  fs::create_directory(target);
  for (const bool drag : {false, true}) {
    SCOPED_TRACE(drag ? "drag" : "Extract all");
    TBrowserForm& browser = Open(drag ? "Drag.rwd" : "All.rwd", plan);
    std::string written;
    if (drag) {
      SelectRows(browser, {"a.txt", tooLong, "c.txt"});
      const Lines files = driver::DragOut(browser.Entries);
      ASSERT_EQ(files.size(), 2u);
      written = fs::path(files[0]).parent_path().string();
    } else {
      ExtractInto(browser.ExtractAll, target);
      written = target;
    }
    EXPECT_EQ(testing::TreeOf(written), (Tree{{"a.txt", "A"}, {"c.txt", "C"}}));
    EXPECT_TRUE(StatusTells(browser, "1 file could not be written. Not written: "));
    EXPECT_TRUE(StatusTells(browser, tooLong + ": "));
  }
}

// A browser closed while its own extraction waits on the overwrite question stays until the
// extraction is over, then goes; the extraction ends as answered.
TEST_F(Browser, ABrowserClosedDuringItsExtractionGoesWhenItEnds) {
  TBrowserForm& browser = Open("Data.rwd", ThreeFiles());
  const std::string target = dir / "picked";
  fs::create_directory(target);
  testing::WriteFile(dir / "picked/a.txt", "old");
  AnswerTheQuestion([&](TForm& modal) {
    browser.Close();
    driver::RunUntil([] { return false; }, 100);  // the close request is taken in meanwhile
    driver::Click(modal.Control<TButton>("YesToAll"));
  });
  ExtractInto(browser.ExtractAll, target);
  EXPECT_EQ(testing::TreeOf(target), (Tree{{"a.txt", "A"}, {"c.txt", "C"}, {"sub/b.txt", "B"}}));
  EXPECT_TRUE(main.Browsers().empty());
  EXPECT_TRUE(driver::RunUntil([&] { return !main.JobRunning(); }));
}

TEST_F(Browser, TestShowsAllWholeOrEachProblemWithItsEntry) {
  ArchivePlan damaged = Plan({{"../evil.txt", "e"}, {"fine.txt", "f"}, {"cut.bin", "cut"}});
  damaged.entries.back().dataSize = 100000;
  const struct {
    const char* name;
    ArchivePlan plan;
    std::string first;
    Lines found;
  } cases[] = {
      {"Good.rwd", ThreeFiles(), "Test: OK, 3 entries whole.", {}},
      {"Damaged.rwd",
       damaged,
       "Test: 2 problems found.",
       {"entry 1 \"../evil.txt\": unsafe name", "entry 3 \"cut.bin\": the archive holds"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBrowserForm& browser = Open(c.name, c.plan);
    driver::Click(browser.Test);
    const std::string shown = driver::ShownText(browser.Preview);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.first);
    for (const std::string& finding : c.found) {
      EXPECT_NE(shown.find("\n" + finding), std::string::npos) << shown;
    }
    EXPECT_TRUE(StatusTells(browser, c.first));
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The most the program has held in memory since the last call (kB), and what it holds now;
// the peak then starts again from now.
struct Memory {
  long peak = 0, now = 0;
};
Memory ResetPeakMemory() {
  Memory memory;
  {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) memory.peak = std::stol(line.substr(6));
      if (line.starts_with("VmRSS:")) memory.now = std::stol(line.substr(6));
    }
  }
  std::ofstream("/proc/self/clear_refs") << "5";
  return memory;
}
#endif

// A TGA of 1,018 bytes whose header says 8192 x 8192 pixels is refused, and a PNG of 8000 x 8000
// black pixels that it does hold is shown, kept at what the preview shows; neither takes more
// memory than decoding needs. The peak is read from /proc (AddressSanitizer's own memory would
// hide what is measured).
TEST_F(Browser, PreviewsLargePicturesWithinTheDecodersMemory) {
#if !defined(__linux__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the peak memory is read from Linux's /proc, and not under AddressSanitizer";
#else
  std::string tga = testing::SampleImages()[3].bytes.substr(0, 18);
  tga[12] = tga[14] = '\0';
  tga[13] = tga[15] = '\x20';
  tga[16] = 32;  // bits a pixel
  tga += std::string(1000, '\x7F');
  TBrowserForm& browser =
      Open("Large.rwd", Plan({{"claims.tga", tga}, {"black.png", testing::BlackPng(8000, 8000)}}));
  const browser::PreviewLimits limits;
  const struct {
    std::string name, note;
    bool painted;
    long mostKb;  // over what was held before
  } kPictures[] = {
      {"claims.tga",
       "Bytes at their places in the archive; the picture's header says 8192 x 8192 pixels, "
       "more than its 1018 bytes can hold",
       false, 8 << 10},
      // Inflating holds the rows and the picture, a byte a pixel each; 2000 x 2000 are kept.
      {"black.png", "Picture, 8000 \u00d7 8000", true, 160 << 10},
  };
  for (const auto& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const Memory before = ResetPeakMemory();
    driver::ClickRow(browser.Entries, RowNamed(browser, picture.name));
    EXPECT_TRUE(driver::RunUntil([&] {
      return driver::ShownText(*browser.PreviewNote).starts_with(picture.note);
    })) << driver::ShownText(*browser.PreviewNote);
    EXPECT_EQ(driver::PaintsPicture(browser.Picture), picture.painted);
    const long grown = ResetPeakMemory().peak - before.now;
    EXPECT_LT(grown, picture.mostKb) << "grew by " << grown << " kB";
    EXPECT_LT(grown, long(limits.imageMemory >> 10)) << "grew by " << grown << " kB";
  }
  EXPECT_EQ(browser.Picture->PictureWidth(), 2000);
#endif
}

// A text as text, a picture of each format painted, anything else as rows of 16 bytes headed by
// their positions in the archive, a page at a time.
TEST_F(Browser, PreviewsTextPicturesAndBytes) {
  ArchivePlan plan = Plan({{"readme.txt", "hello\nworld"}, {"cut.txt", "cut"}});
  plan.entries.back().dataSize = 1 << 30;  // far past the archive's end
  const std::vector<testing::SampleImage> images = testing::SampleImages();
  for (const auto& image : images) plan.entries.push_back({U16(image.name), image.bytes});
  std::string blob(70000, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
  plan.entries.push_back({U16("blob.bin"), blob});
  TBrowserForm& browser = Open("Preview.rwd", plan);

  driver::ClickRow(browser.Entries, RowNamed(browser, "readme.txt"));
  EXPECT_EQ(driver::ShownText(browser.Preview), "hello\nworld");
  EXPECT_EQ(driver::ShownText(*browser.PreviewNote), "Text, UTF-8");
  EXPECT_FALSE(browser.More->Visible());
  // What the archive holds of a cut entry is shown, and said to be not all of it.
  driver::ClickRow(browser.Entries, RowNamed(browser, "cut.txt"));
  EXPECT_NE(driver::ShownText(*browser.PreviewNote).find("Incomplete: the archive holds "),
            std::string::npos)
      << driver::ShownText(*browser.PreviewNote);

  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    driver::ClickRow(browser.Entries, RowNamed(browser, image.name));
    // Decoded on a thread of its own, and shown once it is.
    const std::string told =
        "Picture, " + std::to_string(image.width) + " \u00d7 " + std::to_string(image.height);
    EXPECT_TRUE(driver::RunUntil([&] { return driver::ShownText(*browser.PreviewNote) == told; }))
        << driver::ShownText(*browser.PreviewNote);
    EXPECT_TRUE(driver::PaintsPicture(browser.Picture));
    EXPECT_FALSE(browser.Preview->Visible());
  }

  const auto rowsShown = [&] {
    Lines rows;
    std::string text = driver::ShownText(browser.Preview);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  };
  unsigned offset = 12;  // the data area's start, then each file before it
  for (std::size_t i = 0; i + 1 < plan.entries.size(); ++i) {
    offset += static_cast<unsigned>(plan.entries[i].bytes.size());
  }
  // A preview narrowed by its bar shows 8 bytes a row; widened, 16 and their text, whole.
  const auto drag = [&](TSplitter* bar, bool right) {
    driver::DragSplitter(bar, right ? browser.ClientWidth() - bar->Left() - 4 : 4 - bar->Left());
  };
  drag(browser.PreviewBar, true);
  driver::ClickRow(browser.Entries, RowNamed(browser, "blob.bin"));
  EXPECT_FALSE(driver::PaintsPicture(browser.Picture));
  EXPECT_EQ(rowsShown().at(0).substr(9), " 00 07 0E 15  1C 23 2A 31  .....#*1");
  const int narrow = browser.Preview->Width();
  drag(browser.FoldersBar, false);
  drag(browser.PreviewBar, false);
  EXPECT_GT(browser.Preview->Width(), narrow);
  Lines rows = rowsShown();
  EXPECT_EQ(rows.at(0).substr(9),
            " 00 07 0E 15 1C 23 2A 31  38 3F 46 4D 54 5B 62 69  .....#*18?FMT[bi");
  EXPECT_GE(browser.Preview->ColumnsShown(), int(rows[0].size()));
  ASSERT_EQ(rows.size(), 4096u) << "64 KiB";
  for (const std::size_t row : {std::size_t{0}, std::size_t{1}, std::size_t{4095}}) {
    char head[16];
    std::snprintf(head, sizeof head, "%08X ", offset + unsigned(row) * 16);
    EXPECT_EQ(rows[row].substr(0, 9), head) << row;
  }
  EXPECT_TRUE(browser.More->Visible());
  driver::Click(browser.More);
  rows = rowsShown();
  EXPECT_EQ(rows.size(), (70000u + 15) / 16);
  EXPECT_FALSE(browser.More->Visible());
}

// The selection is unpacked into a folder of the program's own, handed to the drop target, and
// gone once the browser is closed.
TEST_F(Browser, ADragOutCarriesUnpackedFilesThatGoWithTheBrowser) {
  TBrowserForm& browser = Open("Drag.rwd", ThreeFiles());
  SelectRows(browser, {"sub", "a.txt"});
  Lines files = driver::DragOut(browser.Entries);
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  const fs::path drop = fs::path(files[0]).parent_path();
  EXPECT_EQ(files, (Lines{(drop / "a.txt").string(), (drop / "sub").string()}));
  EXPECT_EQ(testing::TreeOf(drop), (Tree{{"a.txt", "A"}, {"sub/b.txt", "B"}}));
  const std::string folder = browser.DragFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(fs::path(folder)));

  browser.Close();
  EXPECT_TRUE(driver::RunUntil([&] { return main.Browsers().empty(); }));
  EXPECT_FALSE(fs::exists(drop));
  EXPECT_FALSE(fs::exists(fs::path(folder)));
}

TEST_F(Browser, TheKeyboardReachesEveryPart) {
  TBrowserForm& browser =
      Open("Keys.rwd", Plan({{"a/b/c.txt", "c"}, {"a/d.txt", "dd"}, {"e.txt", "eee"}}));
  driver::Focus(browser.Folders);
  // Undo, Redo and Save wait for a change.
  for (const char* next : {"Entries",
                           "Filter",
                           "ExtractSelected",
                           "ExtractAll",
                           "Test",
                           "Repack",
                           "Preview",
                           "CompareWith",
                           "CompareFolder",
                           "Location",
                           "Up",
                           "FindInFiles",
                           "AddFiles",
                           "AddFolder",
                           "NewFolder",
                           "DeleteSelected",
                           "RenameSelected",
                           "ReplaceSelected",
                           "SaveChangesAs",
                           "Recent",
                           "Folders"}) {
    driver::Press(driver::Key::kTab);
    EXPECT_EQ(driver::Focused(browser), next);
  }

  // Enter on a folder opens it, Backspace goes back up.
  driver::ClickRow(browser.Entries, RowNamed(browser, "a"));
  driver::Press(driver::Key::kEnter);
  EXPECT_EQ(Names(browser), (Lines{"b", "d.txt"}));
  EXPECT_EQ(driver::ShownNodes(browser.Folders), (Lines{"Keys.rwd", "Keys.rwd/a", "Keys.rwd/a/b"}));
  EXPECT_EQ(browser.Folders->Selected(), browser.ShownFolder());
  // Enter on a file previews it (again, after Test showed its findings there).
  driver::ClickRow(browser.Entries, RowNamed(browser, "d.txt"));
  driver::Click(browser.Test);
  driver::Focus(browser.Entries);
  driver::Press(driver::Key::kEnter);
  EXPECT_EQ(driver::ShownText(browser.Preview), "dd");
  driver::Press(driver::Key::kBackspace);
  EXPECT_EQ(Names(browser), (Lines{"a", "e.txt"}));
  EXPECT_EQ(browser.ShownFolder(), browser::kTopFolder);

  // Ctrl+A selects every row, wherever the focus is but in the filter box.
  driver::Focus(browser.Folders);
  driver::PressCtrl('A');
  EXPECT_EQ(browser.Entries->SelectedCount(), 2);
  EXPECT_TRUE(StatusTells(browser, "2 selected (3 files, 6 bytes)"));

  // Ctrl+F, typing, Backspace in the box edits the text; Escape empties it.
  driver::PressCtrl('F');
  EXPECT_EQ(driver::Focused(browser), "Filter");
  driver::Type("c.tx");
  driver::Press(driver::Key::kBackspace);
  EXPECT_EQ(browser.Filter->Text(), "c.t");
  EXPECT_TRUE(driver::RunUntil([&] { return Shows(browser, {"a/b/c.txt"}); }));
  driver::Press(driver::Key::kEscape);
  EXPECT_EQ(browser.Filter->Text(), "");
  EXPECT_EQ(Names(browser), (Lines{"a", "e.txt"}));
}

// The location line says where the list is and takes a folder's path; Up, Back and Forward go as
// in a file manager, by their buttons and their keys; the tree and the status line follow.
TEST_F(Browser, TheLocationLineUpBackAndForwardGoWhereAPersonAsks) {
  TBrowserForm& browser =
      Open("Where.rwd", Plan({{"a/b/c.txt", "c"}, {"a/d.txt", "dd"}, {"e.txt", "eee"}}));
  const auto at = [&](const std::string& path, const Lines& names) {
    EXPECT_EQ(browser.Location->Text(), path);
    EXPECT_EQ(Names(browser), names);
    EXPECT_EQ(browser.Folders->Selected(), browser.ShownFolder());
    EXPECT_TRUE(StatusTells(browser, "in " + path));
  };
  at("/", {"a", "e.txt"});
  EXPECT_FALSE(browser.Back->Enabled());
  EXPECT_FALSE(browser.Forward->Enabled());

  driver::Focus(browser.Location);
  driver::PressCtrl('A');
  driver::Type("a\\b/");
  driver::Press(driver::Key::kEnter);
  at("/a/b", {"c.txt"});
  // A file's path, or one that is not there, goes nowhere and is said.
  for (const std::string typed : {"/a/d.txt", "/x"}) {
    driver::Focus(browser.Location);
    driver::PressCtrl('A');
    driver::Type(typed);
    driver::Press(driver::Key::kEnter);
    EXPECT_TRUE(StatusTells(browser, "No folder " + typed + " in the archive."));
    EXPECT_EQ(Names(browser), (Lines{"c.txt"}));
  }

  driver::Click(browser.Up);
  at("/a", {"b", "d.txt"});
  driver::Focus(browser.Entries);
  driver::PressAlt(driver::Key::kLeft);
  at("/a/b", {"c.txt"});
  driver::PressAlt(driver::Key::kLeft);
  at("/", {"a", "e.txt"});
  EXPECT_FALSE(browser.Back->Enabled());
  driver::PressAlt(driver::Key::kRight);
  at("/a/b", {"c.txt"});
  driver::Click(browser.Forward);
  at("/a", {"b", "d.txt"});
  EXPECT_FALSE(browser.Forward->Enabled());
  // Going elsewhere ends the way forward.
  driver::Click(browser.Back);
  driver::Focus(browser.Entries);
  driver::PressAlt(driver::Key::kUp);
  at("/a", {"b", "d.txt"});
  EXPECT_FALSE(browser.Forward->Enabled());
  driver::Focus(browser.Entries);
  driver::Press(driver::Key::kBackspace);
  at("/", {"a", "e.txt"});
}

// Browse... asks for one archive and opens it beside the others; one that cannot be read is told
// in a box. tamwick --browse opens one browser an archive.
TEST_F(Browser, BrowseAndTheCommandLineOpenABrowserAnArchive) {
  const std::string first = Write("First.rwd", ThreeFiles());
  const std::string second = Write("Second.rwd", ThreeFiles());
  driver::WhenFileDialog(first);
  driver::Click(main.Browse);
  ASSERT_TRUE(driver::RunUntil([&] { return main.Browsers().size() == 1; }));
  EXPECT_EQ(main.Browsers()[0]->Caption(), "First.rwd - Tamwick");

  Start(main, LaunchOf({kBrowseOption, first, second}));
  Lines captions;
  for (TBrowserForm* browser : main.Browsers()) captions.push_back(browser->Caption());
  EXPECT_EQ(captions,
            (Lines{"First.rwd - Tamwick", "First.rwd - Tamwick", "Second.rwd - Tamwick"}));

  ArchivePlan bad = ThreeFiles();
  bad.magic = "ZIP!";
  const std::string broken = Write("Broken.rwd", bad);
  std::string shown;
  driver::WhenMessageBox(shown);
  EXPECT_EQ(main.OpenBrowser(broken), nullptr);
  EXPECT_EQ(shown, "Cannot browse " + broken + ": not a TGCK archive");
  EXPECT_EQ(main.Browsers().size(), 3u);
}

// Repack... reads the changed folder and writes a new archive beside the old one, never over a
// file; the main window's log tells what the command line would.
TEST_F(Browser, RepackWritesANewArchiveFromTheChangedFolder) {
  TBrowserForm& browser = Open("Data.rwd", ThreeFiles());
  const std::string target = dir / "Data";
  fs::create_directory(target);
  ExtractInto(browser.ExtractAll, target);
  testing::WriteFile(dir / "Data/sub/b.txt", "changed");
  testing::WriteFile(dir / "Data-repacked.rwd", "taken");

  driver::WhenFolderDialog(target);
  driver::Click(browser.Repack);
  const std::string made = dir / "Data-repacked-2.rwd";
  ASSERT_TRUE(driver::RunUntil([&] { return Log().back().starts_with("Wrote"); }));
  EXPECT_EQ(Log().back(),
            "Wrote " + made + ": 3 entries (2 unchanged, 1 changed, 0 kept, 0 added)");
  EXPECT_EQ(testing::ReadFile(dir / "Data-repacked.rwd"), "taken");
  browser::ArchiveIndex repacked;
  ASSERT_EQ(repacked.Open(made), OpenStatus::kOk);
  EXPECT_EQ(repacked.ReadBytes(1, 0, 100), "changed");
  EXPECT_TRUE(StatusTells(browser, "Repacked into " + made));

  // A file missing from the folder keeps the archive's bytes, and the log says so.
  fs::remove(dir.path() / "Data" / "a.txt");
  driver::WhenFolderDialog(target);
  driver::Click(browser.Repack);
  const std::string next = dir / "Data-repacked-3.rwd";
  EXPECT_EQ(Log().back(),
            "Wrote " + next + ": 3 entries (1 unchanged, 1 changed, 1 kept, 0 added)");
  EXPECT_EQ(Log()[Log().size() - 2], "kept from the archive: a.txt");
}

// An entry that can be written back from nowhere (the archive cuts it short and the folder lacks
// its file) stops the repack before anything is written.
TEST_F(Browser, ARepackThatCannotBeWrittenWritesNothingAndSaysWhy) {
  ArchivePlan cut = Plan({{"a.txt", "A"}, {"cut.bin", "cut"}});
  cut.entries.back().dataSize = 100000;
  TBrowserForm& browser = Open("Cut.rwd", cut);
  const std::string folder = dir / "empty";
  fs::create_directory(folder);
  testing::WriteFile(dir / "empty/a.txt", "A");
  driver::WhenFolderDialog(folder);
  driver::Click(browser.Repack);
  const std::string made = dir / "Cut-repacked.rwd";
  EXPECT_EQ(Log().back(), "Nothing written: " + made + " is as it was.");
  EXPECT_NE(Log()[Log().size() - 2].find("\"cut.bin\": the archive holds"), std::string::npos)
      << Log()[Log().size() - 2];
  EXPECT_FALSE(fs::exists(fs::path(made)));
  EXPECT_TRUE(StatusTells(browser, "Not repacked"));
}

}  // namespace
}  // namespace tamwick

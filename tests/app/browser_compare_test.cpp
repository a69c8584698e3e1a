// Compare with… in the archive browser, on whichever backend is built: the state of each row
// against another archive and against a folder, the folders' summaries, the filter, both sides
// of a changed file in the preview, Stop, and Extract differences… checked on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_compare.h"
#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "browser/archive_index.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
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
using Files = std::vector<std::pair<std::string, std::string>>;

// More than the longest list these tests show, which has eight rows, so a reading of the rows
// takes in the whole list.
constexpr int kAllRows = 1000;

// Keeps the entries in the order given. The rows expected below list an archive's files in that
// order, after its folders, so reordering a plan means reordering the expected rows too.
ArchivePlan Plan(const Files& entries) {
  ArchivePlan plan;
  for (const auto& [name, bytes] : entries) plan.entries.push_back({U16(name), bytes});
  return plan;
}

// The older archive, and the newer one browsed: one file of each state.
const Files kOld = {{"same.txt", "same"},       {"changed.txt", "one\ntwo\nthree\n"},
                    {"gone.txt", "bye"},        {"maps/old-name.bin", "moved bytes"},
                    {"maps/level.map", "aaaa"}, {"../old.txt", "o"}};

// Against kOld, level.map differs only in its last byte and keeps its size, so sizes alone could
// not tell it as changed. new-name.bin holds the same bytes as the older old-name.bin, which is
// what makes it a move and not one file added and one removed.
ArchivePlan NewPlan() {
  ArchivePlan plan = Plan({{"same.txt", "same"},
                           {"changed.txt", "one\n2\nthree\nfour\n"},
                           {"added.txt", "new"},
                           {"maps/new-name.bin", "moved bytes"},
                           {"maps/level.map", "aaab"},
                           {"../evil.txt", "x"},
                           {"cut.bin", "abc"}});
  // cut.bin has to stay the last entry, since back() picks it. It claims 1000 bytes but has 3 of
  // its own; the 631 the tests expect are those 3 and the 628 that follow them in the archive.
  // Adding an entry or changing a name above can therefore change that number wherever it is
  // expected.
  plan.entries.back().dataSize = 1000;
  return plan;
}

// Each test gets fresh windows and an empty folder of its own. A test writes its sources with
// Write or Folder, opens the newer archive with Open, runs Compare, and then reads what the window
// shows through the static helpers.
class BrowserCompareTest : public ::testing::Test {
 protected:
  BrowserCompareTest() {
    testing::ShowProgramWindows(main, progress, question);
  }
  // This body runs before the members are destroyed, so the windows are hidden while all three
  // forms still exist.
  ~BrowserCompareTest() override {
    testing::HideProgramWindows(main);
  }

  std::string Write(const std::string& name, const ArchivePlan& plan) {
    const std::string archive = dir / name;
    testing::WriteFile(archive, testing::BuildArchive(plan));
    return archive;
  }
  // Makes the folder only by way of the files in it, so an empty list creates nothing on disk.
  std::string Folder(const std::string& name, const Files& files) {
    for (const auto& [path, bytes] : files) {
      const fs::path full = dir.path() / name / path;
      // An ofstream creates no folders, so a path such as maps/a.txt needs its parent made first.
      fs::create_directories(full.parent_path());
      // Binary mode keeps each \n as one byte on every platform. The temporary stream closes at
      // the end of the statement, so the bytes are written before the path is returned.
      std::ofstream(full, std::ios::binary) << bytes;
    }
    return dir / name;
  }
  TBrowserForm& Open(const std::string& name, const ArchivePlan& plan) {
    TBrowserForm* browser = main.OpenBrowser(Write(name, plan));
    // Throws because ASSERT_ macros work only in functions returning void; GoogleTest reports the
    // exception as a failure of the test.
    if (browser == nullptr) throw std::runtime_error("no browser on " + name);
    driver::ShowAndWait(*browser);
    return *browser;
  }
  // Compare with… an archive, or With folder…, until the status line tells what was found.
  static ::testing::AssertionResult Compare(TBrowserForm& browser, const std::string& other) {
    // The kind of source decides which button is tried. The answer to the dialog is set up before
    // the click that opens it.
    if (fs::is_directory(other)) {
      driver::WhenFolderDialog(other);
      driver::Click(browser.Compare().CompareFolder);
    } else {
      driver::WhenFileDialog(other);
      driver::Click(browser.Compare().CompareWith);
    }
    // A second comparison in the same browser can be waited for this way only because starting one
    // makes Shown false again; otherwise the earlier result would end the wait at once. On failure
    // the status line is reported, as it tells why nothing was compared.
    if (driver::RunUntil([&] { return browser.Compare().Shown(); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << driver::ShownText(*browser.Status);
  }
  // Whether the status line comes to show `text` (it is painted with the window).
  static ::testing::AssertionResult StatusTells(TBrowserForm& browser, const std::string& text) {
    // Looks for a part of the line, so a test may leave out the end of a long message.
    if (driver::RunUntil(
            [&] { return driver::ShownText(*browser.Status).find(text) != std::string::npos; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the status line shows \"" << driver::ShownText(*browser.Status) << "\"";
  }
  // Each row's name and state.
  static Cells States(TBrowserForm& browser) {
    Cells rows;
    for (const auto& row : driver::ShownRows(browser.Entries, kAllRows)) {
      // at() throws when a row has no State cell, so this is for use once a comparison is shown.
      rows.push_back({row.at(kNameColumn), row.at(kStateColumn)});
    }
    return rows;
  }
  // The first match wins when a name is shown twice, as cut.bin is after the comparison with
  // Copy.rwd. A missing name fails the test but does not end it: the caller goes on with -1.
  static int RowNamed(TBrowserForm& browser, const std::string& name) {
    const auto rows = driver::ShownRows(browser.Entries, kAllRows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].at(0) == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << name << " is not shown";
    return -1;
  }
  // An empty result means the row has no colour of its own.
  static std::optional<TColor> ColorOf(TBrowserForm& browser, const std::string& name) {
    return driver::ShownRowColor(browser.Entries, RowNamed(browser, name));
  }
  Lines Log() const {
    Lines lines;
    for (int i = 0; i < main.Memo1->Lines().Count(); ++i) lines.push_back(main.Memo1->Lines()[i]);
    return lines;
  }

  // Declared first and so destroyed last: the folder with the archives outlives the windows that
  // have them open.
  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

TEST_F(BrowserCompareTest, ShowsEachRowsStateItsMarkAndOnlyTheDifferences) {
  const std::string old = Write("Old.rwd", Plan(kOld));
  TBrowserForm& browser = Open("New.rwd", NewPlan());
  EXPECT_EQ(driver::ShownHeadings(browser.Entries).size(), 4u) << "no State column before";
  ASSERT_TRUE(Compare(browser, old));

  EXPECT_EQ(driver::ShownHeadings(browser.Entries),
            (Lines{"Name", "Size", "Type", "Offset", "State"}));
  // The folder comes first, then this archive's files, then what only Old.rwd has.
  // maps/old-name.bin has no row of its own, being told in the row of the file it became. Later
  // checks pick rows out of this list by position, so a new row must not shift them unnoticed.
  const Cells top = {{"maps", "1 changed, 1 moved"},
                     {"same.txt", "same"},
                     {"changed.txt", "changed"},
                     {"added.txt", "added"},
                     {"../evil.txt", "refused: the name leads out of the target folder"},
                     {"cut.bin", "incomplete: the archive holds 631 of its 1000 bytes"},
                     {"gone.txt", "removed"},
                     {"../old.txt", "refused in Old.rwd: the name leads out of the target folder"}};
  EXPECT_EQ(States(browser), top);
  // The top folder counts everything below it: the 2 changed are changed.txt and maps/level.map,
  // and the 2 refused are one name from each archive.
  EXPECT_EQ(driver::ShownNodes(browser.Folders),
            (Lines{"New.rwd (2 changed, 1 added, 1 removed, 1 moved, 2 refused, 1 incomplete)",
                   "New.rwd (2 changed, 1 added, 1 removed, 1 moved, 2 refused, 1 incomplete)/"
                   "maps (1 changed, 1 moved)"}));
  EXPECT_TRUE(
      StatusTells(browser, "Compared with Old.rwd: 2 changed, 1 added, 1 removed, 1 moved"));

  // A mark of its own for each state that differs; none for what is the same.
  EXPECT_EQ(ColorOf(browser, "same.txt"), std::nullopt);
  const std::optional<TColor> marks[] = {
      ColorOf(browser, "changed.txt"), ColorOf(browser, "added.txt"), ColorOf(browser, "gone.txt")};
  for (const auto& mark : marks) EXPECT_NE(mark, std::nullopt);
  EXPECT_NE(marks[0], marks[1]);
  EXPECT_NE(marks[1], marks[2]);
  EXPECT_NE(ColorOf(browser, "maps"), std::nullopt) << "a folder with a difference below";

  // Inside the folder the rows drop the maps/ prefix, but the place a file moved from is told with
  // its full path.
  driver::DoubleClickRow(browser.Entries, RowNamed(browser, "maps"));
  EXPECT_EQ(States(browser),
            (Cells{{"new-name.bin", "moved from maps/old-name.bin"}, {"level.map", "changed"}}));

  // Only differences, here and in the filter's matches; a removed file is found by the filter.
  browser.OpenFolder(browser::kTopFolder);
  driver::Click(browser.Compare().OnlyDifferences);
  ASSERT_TRUE(browser.Compare().OnlyDifferences->Checked());
  Cells differing = top;
  // Takes out same.txt, the one row of the list without a difference.
  differing.erase(differing.begin() + 1);
  EXPECT_EQ(States(browser), differing);
  // Leaves out maps and cut.bin, whose names do not contain the text.
  browser.Filter->SetText("txt");
  browser.ApplyFilter();
  EXPECT_EQ(States(browser),
            (Cells{{"changed.txt", "changed"},
                   {"added.txt", "added"},
                   {"../evil.txt", "refused: the name leads out of the target folder"},
                   {"gone.txt", "removed"},
                   top.back()}));
  // The filter is still on, so the six are its five differing matches and same.txt.
  driver::Click(browser.Compare().OnlyDifferences);
  EXPECT_EQ(States(browser).size(), 6u) << "same.txt is back";

  // Compared again, with a copy of itself: nothing of the first comparison is left; what neither
  // side's entries let be compared is told of both.
  const std::string held = "the archive holds 631 of its 1000 bytes";
  // The rows expected next include maps and cut.bin, which the filter would hide, so the whole top
  // folder has to be listed again.
  browser.OpenFolder(browser::kTopFolder);
  ASSERT_TRUE(Compare(browser, Write("Copy.rwd", NewPlan())));
  EXPECT_EQ(
      States(browser),
      (Cells{{"maps", ""},
             {"same.txt", "same"},
             {"changed.txt", "same"},
             {"added.txt", "same"},
             {"../evil.txt", top[4].back()},
             {"cut.bin", top[5].back()},
             {"cut.bin", "incomplete in Copy.rwd: " + held},
             {"../evil.txt", "refused in Copy.rwd: the name leads out of the target folder"}}));
  // Each bad entry counts once for each side, which makes two of each although the archives are
  // identical.
  EXPECT_TRUE(StatusTells(browser, "Compared with Copy.rwd: 2 refused, 2 incomplete"));
}

TEST_F(BrowserCompareTest, PreviewsBothSidesOfAChangedFile) {
  const std::string bytes(300, '\0');
  std::string otherBytes = bytes;
  // The one differing byte within the common 300; the folder's copy is also four bytes longer.
  otherBytes[200] = '\x07';
  const std::string folder = Folder("Mine", {{"notes.txt", "one\ntwo\nthree\n"},
                                             {"pic.png", testing::BlackPng(4, 3)},
                                             {"data.bin", otherBytes + "tail"},
                                             {"only.txt", "mine alone"},
                                             {"same.txt", "same"}});
  TBrowserForm& browser = Open("Game.rwd", Plan({{"notes.txt", "one\n2\nthree\nfour\n"},
                                                 {"pic.png", testing::BlackPng(5, 2)},
                                                 {"data.bin", bytes},
                                                 {"same.txt", "same"}}));
  ASSERT_TRUE(Compare(browser, folder));
  BrowserCompare& compare = browser.Compare();

  driver::ClickRow(browser.Entries, RowNamed(browser, "notes.txt"));
  // The left side ends in an empty line, level with "+ four" on the right, so both sides have four
  // lines.
  EXPECT_EQ(driver::ShownText(compare.OtherText), "  one\n- two\n  three\n");
  EXPECT_EQ(driver::ShownText(compare.ThisText), "  one\n+ 2\n  three\n+ four");
  EXPECT_FALSE(browser.Preview->Visible());
  // The three are "two" on the left, and "2" and "four" on the right.
  EXPECT_EQ(driver::ShownText(*browser.PreviewNote),
            "Text: 3 changed lines marked; Mine on the left");

  driver::ClickRow(browser.Entries, RowNamed(browser, "pic.png"));
  EXPECT_TRUE(driver::PaintsPicture(compare.OtherPicture));
  EXPECT_TRUE(driver::PaintsPicture(compare.ThisPicture));
  // The widths differ on purpose, 4 and 5, so swapped sides would be noticed.
  EXPECT_EQ(compare.OtherPicture->PictureWidth(), 4);
  EXPECT_EQ(compare.ThisPicture->PictureWidth(), 5);
  EXPECT_EQ(driver::ShownText(*browser.PreviewNote),
            "Pictures: 4 \u00d7 3 on the left in Mine, 5 \u00d7 2 here");

  // 200 is 0xC8, in the row from 0xC0; the rows start two before it.
  driver::ClickRow(browser.Entries, RowNamed(browser, "data.bin"));
  EXPECT_EQ(driver::ShownText(*browser.PreviewNote),
            "Bytes: the first difference at byte 200 (0xC8), marked >; Mine on the left");
  // These eight bytes are 0xC0 to 0xC7, so the mark that follows stands right before byte 0xC8.
  const std::string row = "000000C0  00 00 00 00 00 00 00 00";
  const std::string mine = driver::ShownText(compare.ThisText);
  const std::string other = driver::ShownText(compare.OtherText);
  // Rows hold 16 bytes, and two rows before 0xC0 is 0xA0.
  EXPECT_EQ(mine.substr(0, 8), "000000A0");
  EXPECT_NE(mine.find(row + ">00 00"), std::string::npos) << mine;
  EXPECT_NE(other.find(row + ">07 00"), std::string::npos) << other;
  // The tail takes bytes 300 to 303, the last four of the row at 0x120.
  EXPECT_NE(other.find("74 61 69 6C"), std::string::npos) << "the longer side's tail";
  // 0x130 is 304, past the end of both sides, so no row may start there.
  EXPECT_EQ(mine.find("00000130"), std::string::npos) << mine;

  // A file only the other side has: its side alone.
  driver::ClickRow(browser.Entries, RowNamed(browser, "only.txt"));
  EXPECT_EQ(driver::ShownText(compare.OtherText), "mine alone");
  EXPECT_FALSE(compare.ThisText->Visible());
  EXPECT_EQ(driver::ShownText(*browser.PreviewNote), "Only in Mine: removed; on the left");

  // A file the same on both sides has the browser's own preview.
  driver::ClickRow(browser.Entries, RowNamed(browser, "same.txt"));
  EXPECT_TRUE(browser.Preview->Visible());
  EXPECT_EQ(driver::ShownText(browser.Preview), "same");
  EXPECT_FALSE(compare.OtherText->Visible());
  EXPECT_FALSE(compare.ThisText->Visible());
}

TEST_F(BrowserCompareTest, ExtractsWhatThisArchiveAddsChangesAndMoves) {
  const std::string old = Write("Old.rwd", Plan(kOld));
  TBrowserForm& browser = Open("New.rwd", NewPlan());
  // There is nothing to extract by until a comparison is shown.
  EXPECT_FALSE(browser.Compare().ExtractDifferences->Enabled());
  ASSERT_TRUE(Compare(browser, old));
  const std::string target = dir / "patch";
  fs::create_directories(target);
  // The wait below needs the log to have grown past this, so a closing line already there cannot
  // end it early. It also keeps back() from being called on an empty log.
  const std::size_t before = Log().size();
  driver::WhenFolderDialog(target);
  driver::Click(browser.Compare().ExtractDifferences);
  ASSERT_TRUE(driver::RunUntil(
      [&] { return Log().size() > before && Log().back() == "Done extracting files"; }));
  Files tree = testing::TreeOf(target);
  // same.txt, the refused ../evil.txt and what only Old.rwd has are not written. Ending the test
  // here on a wrong count keeps the index 2 below within range.
  ASSERT_EQ(tree.size(), 5u);
  // What the archive holds of the incomplete entry: its bytes, then the directory that follows.
  EXPECT_EQ(tree[2].first, "cut.bin");
  EXPECT_EQ(tree[2].second.size(), 631u);
  EXPECT_EQ(tree[2].second.substr(0, 3), "abc");
  // The rest of cut.bin is not text the test could spell out, so it is dropped before the whole
  // tree is compared.
  tree.erase(tree.begin() + 2);
  EXPECT_EQ(tree, (Files{{"added.txt", "new"},
                         {"changed.txt", "one\n2\nthree\nfour\n"},
                         {"maps/level.map", "aaab"},
                         {"maps/new-name.bin", "moved bytes"}}));
}

TEST_F(BrowserCompareTest, StopEndsAComparisonAndShowsNothingOfIt) {
  const std::string old = Write("Old.rwd", Plan(kOld));
  TBrowserForm& browser = Open("New.rwd", NewPlan());
  BrowserCompare& compare = browser.Compare();
  // A finished comparison comes first, so there is an earlier result for Start to clear.
  ASSERT_TRUE(Compare(browser, old));
  // Nothing the comparison hands back can arrive before messages run; what the last one found
  // is gone meanwhile.
  compare.Start(old);
  ASSERT_TRUE(compare.Running());
  // The six are maps and this archive's five top files; gone.txt and ../old.txt are no longer
  // listed.
  EXPECT_EQ(driver::ShownRows(browser.Entries, kAllRows).size(), 6u) << "no row of Old.rwd's";
  EXPECT_EQ(driver::ShownHeadings(browser.Entries).size(), 4u);
  EXPECT_EQ(compare.CompareWith->Caption(), "Stop");
  EXPECT_FALSE(compare.CompareFolder->Enabled());
  // The same button starts and stops. No step that waits may be put between Start and this click,
  // or the comparison could finish first and the click would mean something else.
  compare.CompareWith->Click();
  EXPECT_FALSE(compare.Running());
  EXPECT_EQ(compare.CompareWith->Caption(), "Compare with\u2026");
  EXPECT_TRUE(StatusTells(browser, "Comparison stopped."));
  // Stopping does not bring back the result of the first comparison either.
  EXPECT_FALSE(compare.Shown());
  EXPECT_EQ(driver::ShownHeadings(browser.Entries).size(), 4u);

  // Not a source: said, and nothing shown.
  testing::WriteFile(dir / "bad.rwd", "not an archive");
  // The Compare helper would not do here, as it waits for a result to be shown and none comes.
  driver::WhenFileDialog(dir / "bad.rwd");
  driver::Click(compare.CompareWith);
  EXPECT_TRUE(StatusTells(browser, "Not compared: " + (dir / "bad.rwd") + ": not a TGCK archive"));
  EXPECT_FALSE(compare.Shown());
}

}  // namespace
}  // namespace tamwick

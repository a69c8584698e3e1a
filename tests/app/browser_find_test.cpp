// Find in files in the archive browser, on whichever backend is built: the hits listed as found,
// the count, a hit chosen shown marked in the preview (its line in a text, its bytes in the hex
// view), F3 and Shift+F3, and Stop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "archive/disk/disk.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/app/program_windows.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using testing::ArchivePlan;
using testing::U16;
using Cells = std::vector<std::vector<std::string>>;

class FindInFiles : public ::testing::Test {
 protected:
  FindInFiles() {
    testing::ShowProgramWindows(main, progress, question);
  }
  ~FindInFiles() override {
    testing::HideProgramWindows(main);
  }

  TBrowserForm& Open(const ArchivePlan& plan) {
    const std::string archive = dir / "Find.rwd";
    testing::WriteFile(archive, testing::BuildArchive(plan));
    TBrowserForm* browser = main.OpenBrowser(archive);
    if (browser == nullptr) throw std::runtime_error("no browser");
    driver::ShowAndWait(*browser);
    return *browser;
  }
  // Ctrl+Shift+F, the text typed and Enter.
  static void Search(TBrowserForm& browser, const std::string& text) {
    driver::Focus(browser.Entries);
    driver::PressCtrl('F', true);
    ASSERT_EQ(driver::Focused(browser), "FindText");
    driver::Type(text);
    driver::Press(driver::Key::kEnter);
  }
  static ::testing::AssertionResult CountTells(TBrowserForm& browser, const std::string& text) {
    if (driver::RunUntil([&] { return driver::ShownText(*browser.Find().FindCount) == text; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the count line shows \"" << driver::ShownText(*browser.Find().FindCount) << "\"";
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

std::string Utf16(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A text whose hit lies far down, a UTF-16 text, a binary file whose hit lies past the hex
// view's first page, a file without one, and a refused name whose hit is not looked at.
ArchivePlan Files() {
  std::string longText;
  for (int i = 1; i < 300; ++i) longText += "line " + std::to_string(i) + "\n";
  longText += "the knight costs 40\nlast\n";
  std::string blob(80000, '\0');
  blob.replace(70000, 6, "knight");
  ArchivePlan plan;
  plan.entries = {{U16("scripts/units.txt"), longText},
                  {U16("names.txt"), Utf16(u"A Knight here\r\n")},
                  {U16("none.txt"), "nothing"},
                  {U16("../outside.txt"), "knight"},
                  {U16("data.bin"), blob}};
  return plan;
}

TEST_F(FindInFiles, ListsTheHitsAsFoundAndShowsEachMarkedInThePreview) {
  TBrowserForm& browser = Open(Files());
  BrowserFind& find = browser.Find();
  EXPECT_FALSE(find.FindResults->Visible());
  const int listHeight = browser.Entries->Height();

  // Letter case counts unless told otherwise.
  Search(browser, "knight");
  EXPECT_TRUE(find.FindResults->Visible());
  EXPECT_LT(browser.Entries->Height(), listHeight);  // the list makes room for the hits
  EXPECT_TRUE(CountTells(browser, "2 hits in 2 files; 1 refused file skipped."));
  driver::Focus(find.FindCase);
  driver::Press(driver::Key::kSpace);
  EXPECT_TRUE(find.FindCase->Checked());
  driver::Click(find.FindStart);
  ASSERT_TRUE(CountTells(browser, "3 hits in 3 files; 1 refused file skipped."));
  EXPECT_EQ(driver::ShownRows(find.FindResults, 10),
            (Cells{{"scripts/units.txt", "line 300", "the [knight] costs 40"},
                   {"names.txt", "line 1", "A [Knight] here"},
                   {"data.bin", "@70000", "binary"}}));

  // A text's hit: its line selected and scrolled to.
  driver::ClickRow(find.FindResults, 0);
  EXPECT_EQ(driver::SelectedText(browser.Preview), "the knight costs 40");
  EXPECT_TRUE(driver::ShowsLine(browser.Preview, 299));
  EXPECT_FALSE(driver::ShowsLine(browser.Preview, 0));
  EXPECT_EQ(driver::ShownText(*browser.PreviewNote), "Text, UTF-8; found on line 300");
  // F3 to the next, wherever the focus is.
  driver::Focus(browser.Entries);
  driver::Press(driver::Key::kF3);
  EXPECT_EQ(driver::SelectedText(browser.Preview), "A Knight here");
  // A binary file's hit: its bytes marked in the row of their offset, more pages read to reach it.
  // Rows hold 16 bytes, or 8 (a gap in their middle) where the preview is narrower.
  const auto marked = [&] {
    std::string text = driver::SelectedText(browser.Preview);
    for (std::size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  driver::Press(driver::Key::kF3);
  EXPECT_EQ(marked(), "6B 6E 69 67 68 74");
  const std::string shown = driver::ShownText(browser.Preview);
  const int row = 70000 / (shown.find('\n') > 60 ? 16 : 8);
  EXPECT_TRUE(driver::ShowsLine(browser.Preview, row));
  EXPECT_EQ(find.FindResults->Selected(), std::vector<int>{2});
  // Round to the first, and back with Shift+F3.
  driver::Press(driver::Key::kF3);
  EXPECT_EQ(driver::SelectedText(browser.Preview), "the knight costs 40");
  driver::Press(driver::Key::kF3, true);
  EXPECT_EQ(marked(), "6B 6E 69 67 68 74");

  // Enter again in the box goes to the next hit of the same search; Close gives the room back.
  driver::Focus(find.FindText);
  driver::Press(driver::Key::kEnter);
  EXPECT_EQ(driver::SelectedText(browser.Preview), "the knight costs 40");
  driver::Click(find.FindClose);
  EXPECT_FALSE(find.FindResults->Visible());
  EXPECT_EQ(driver::Focused(browser), "Entries");
  EXPECT_EQ(browser.Entries->Height(), listHeight);
}

TEST_F(FindInFiles, SaysWhatCannotBeSearchedFor) {
  TBrowserForm& browser = Open(Files());
  BrowserFind& find = browser.Find();
  Search(browser, "6B 6");
  EXPECT_TRUE(CountTells(browser, "No hits; 1 refused file skipped."));
  driver::Focus(find.FindHex);
  driver::Press(driver::Key::kSpace);
  driver::Click(find.FindStart);
  EXPECT_NE(driver::ShownText(*find.FindCount).find("Cannot search for that: "), std::string::npos)
      << driver::ShownText(*find.FindCount);
  EXPECT_EQ(find.FindResults->ItemCount(), 0);
}

// The archive's file, read as the host's, but held at a read that starts in [from, until) until
// the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::int64_t from = 0, until = 0;
  bool reached = false;
  bool open = false;
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class GatedFile : public ArchiveFile {
 public:
  GatedFile(std::unique_ptr<ArchiveFile> file, std::shared_ptr<Gate> gate)
      : file_(std::move(file)), gate_(std::move(gate)) {}
  std::int64_t Size() const override { return file_->Size(); }
  ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
    if (pos >= gate_->from && pos < gate_->until) {
      std::unique_lock lock(gate_->mutex);
      gate_->reached = true;
      gate_->changed.notify_all();
      gate_->changed.wait(lock, [this] { return gate_->open; });
    }
    return file_->ReadAt(pos, dst, size);
  }
  CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                    CopyWatch& watch) override {
    return file_->CopyTo(out, start, size, watch);
  }

 private:
  std::unique_ptr<ArchiveFile> file_;
  std::shared_ptr<Gate> gate_;
};

class GatedDisk : public Disk {
 public:
  explicit GatedDisk(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  OpenedArchive OpenArchive(const std::string& path) override {
    OpenedArchive opened = HostDisk().OpenArchive(path);
    if (opened.file) opened.file = std::make_unique<GatedFile>(std::move(opened.file), gate_);
    return opened;
  }
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& dir) override {
    return HostDisk().OpenTarget(dir);
  }

 private:
  std::shared_ptr<Gate> gate_;
};

// Stop ends the search where it is: the hits found stay, none comes after.
TEST_F(FindInFiles, StopEndsTheSearchAndKeepsWhatItFound) {
  // The second file is larger than the search's window: its second window is read on its own.
  const std::string second = std::string(2 << 20, 'x') + " knight";
  ArchivePlan plan;
  plan.entries = {{U16("first.txt"), "a knight"}, {U16("second.txt"), second}};
  TBrowserForm& browser = Open(plan);
  BrowserFind& find = browser.Find();
  auto gate = std::make_shared<Gate>();
  gate->from = 12 + 8 + 1;  // past the second file's start
  gate->until = 12 + 8 + static_cast<std::int64_t>(second.size());
  GatedDisk disk(gate);
  find.UseDisk(disk);
  Search(browser, "knight");
  ASSERT_TRUE(CountTells(browser, "Searching\u2026 1 hit in 1 file so far."));
  EXPECT_TRUE(find.FindStop->Enabled());
  driver::Click(find.FindStop);
  EXPECT_TRUE(CountTells(browser, "Stopped: 1 hit in 1 file."));
  EXPECT_FALSE(find.FindStop->Enabled());
  gate->Open();
  int passes = 0;  // what the search still hands over meanwhile is dropped
  driver::RunUntil([&] { return ++passes > 10; });
  EXPECT_EQ(driver::ShownRows(find.FindResults, 10),
            (Cells{{"first.txt", "line 1", "a [knight]"}}));
  EXPECT_EQ(driver::ShownText(*find.FindCount), "Stopped: 1 hit in 1 file.");
}

}  // namespace
}  // namespace tamwick

// The main window and a batch on whichever backend is built, driven through tests/components/
// driver.h: Extract with the system's file dialog, the unpacked tree, the log, the overwrite
// question and the bad-archive box.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/gui_extract_host.h"
#include "app/tamwick_main.h"
#include "archive/extract/extractor.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/datetime.h"
#include "tests/components/driver.h"
#include "tests/support/system_limits.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using Lines = std::vector<std::string>;
using Tree = std::vector<std::pair<std::string, std::string>>;

testing::ArchivePlan TwoFiles(const std::string& tag) {
  testing::ArchivePlan layout;
  layout.entries = {{testing::U16("first.txt"), tag + "1"},
                    {testing::U16("sub/second.txt"), tag + "2"}};
  return layout;
}

class MainWindow : public ::testing::Test {
 protected:
  MainWindow() {
    TamwickMainForm = &main;
    ProgressForm = &progress;
    OverwriteWarningForm = &question;
    driver::ShowAndWait(main);
  }
  ~MainWindow() override {
    main.Hide();
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
    OverwriteWarningForm = nullptr;
  }

  std::string Write(const std::string& tag, const std::string& bytes) {
    const std::string archive = dir / (tag + ".rwd");
    testing::WriteFile(archive, bytes);
    return archive;
  }
  Lines Log() const {
    Lines lines;
    for (int i = 0; i < main.Memo1->Lines().Count(); ++i) lines.push_back(main.Memo1->Lines()[i]);
    return lines;
  }
  // Extract, with `archive` typed into the file dialog.
  void Extract(const std::string& archive) {
    driver::WhenFileDialog(archive);
    driver::Click(main.Extract);
    ASSERT_TRUE(driver::RunUntil(
        [this] { return !Log().empty() && Log().back() == "Done extracting files"; }));
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

TEST_F(MainWindow, OpensWithItsLayoutTheHelpTextAndTheFocusInTheMemo) {
  EXPECT_EQ(main.Caption(), "Tamwick v2.0");
  EXPECT_EQ(std::tuple(main.ClientWidth(), main.ClientHeight()), std::tuple(546, 448));
  EXPECT_EQ(driver::BoundsOf(main, "Memo1"), (driver::Bounds{16, 48, 514, 383}));
  EXPECT_EQ(driver::BoundsOf(main, "Extract"), (driver::Bounds{16, 8, 75, 25}));
  EXPECT_EQ(driver::BoundsOf(main, "Exit"), (driver::Bounds{455, 8, 75, 25}));
  const Lines help = Log();
  ASSERT_EQ(help.size(), 21u);
  EXPECT_EQ(help.front(), "To extract file content from an RWD file, perform the following steps:");
  EXPECT_EQ(help[14], "=== IMPORTANT ===");
  EXPECT_EQ(driver::Focused(main), "Memo1");
}

TEST_F(MainWindow, ExtractUnpacksTheChosenArchiveBesideIt) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("A")));
  Extract(archive);
  const std::string target = TargetForArchive(archive).folder;
  EXPECT_EQ(Log(), (Lines{ArchiveStatusText(archive, target), "Done extracting files"}));
  EXPECT_EQ(testing::TreeOf(dir.path() / "Data"),
            (Tree{{"first.txt", "A1"}, {"sub/second.txt", "A2"}}));
  EXPECT_FALSE(progress.Visible()) << "closed with the archive";
  EXPECT_TRUE(main.OpenFolder->Enabled());
  EXPECT_EQ(main.WrittenFolder(), target);
}

// Open folder on a folder that has gone since the batch says so in the log.
TEST_F(MainWindow, OpenFolderThatCannotShowTheFolderSaysSoInTheLog) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("A")));
  Extract(archive);
  ASSERT_TRUE(main.OpenFolder->Enabled());
  std::filesystem::remove_all(dir.path() / "Data");
  driver::Click(main.OpenFolder);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back(),
            "Cannot open " + TargetForArchive(archive).folder + ": it is no longer there");
}

TEST_F(MainWindow, ExtractToPutsTheArchiveIntoThePickedFolder) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("T")));
  const std::filesystem::path picked = dir.path() / "picked";
  std::filesystem::create_directory(picked);
  // The folder is asked for once the files are chosen.
  driver::WhenFileDialog(archive, [picked] { driver::WhenFolderDialog(picked.string()); });
  driver::Click(main.ExtractTo);
  ASSERT_TRUE(driver::RunUntil(
      [this] { return !Log().empty() && Log().back() == "Done extracting files"; }));
  EXPECT_EQ(testing::TreeOf(picked / "Data"),
            (Tree{{"first.txt", "T1"}, {"sub/second.txt", "T2"}}));
}

// A second batch over the same archive asks about its first file; No to All keeps both.
TEST_F(MainWindow, TheOverwriteQuestionComesUpOverTheProgressWindow) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("A")));
  Extract(archive);
  Write("Data", testing::BuildArchive(TwoFiles("B")));
  std::string asked;
  bool progressShown = false;
  driver::WhenModal([&](TForm& modal) {
    asked = question.Filename->Caption();
    progressShown = progress.Visible();
    driver::Click(modal.Control<TButton>("NoToAll"));
  });
  main.ExtractFiles({archive});
  EXPECT_EQ(asked, (dir.path() / "Data" / "first.txt").make_preferred().string());
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(testing::TreeOf(dir.path() / "Data"),
            (Tree{{"first.txt", "A1"}, {"sub/second.txt", "A2"}}));
  EXPECT_EQ(Log().back(), "Done extracting files");
}

TEST_F(MainWindow, DroppedArchivesAreUnpackedInTheOrderDropped) {
  const std::string first = Write("One", testing::BuildArchive(TwoFiles("1")));
  const std::string second = Write("Two", testing::BuildArchive(TwoFiles("2")));
  driver::Drop(main, {first, second});
  ASSERT_TRUE(driver::RunUntil([this] { return Log().back() == "Done extracting files"; }));
  EXPECT_EQ(Log(), (Lines{ArchiveStatusText(first, TargetForArchive(first).folder),
                          ArchiveStatusText(second, TargetForArchive(second).folder),
                          "Done extracting files"}));
  EXPECT_EQ(testing::TreeOf(dir.path() / "Two"),
            (Tree{{"first.txt", "21"}, {"sub/second.txt", "22"}}));
}

// The window's own host, with Stop clicked once the first file of the batch is written.
class StopAfterTheFirstFile : public GuiExtractHost {
 public:
  StopAfterTheFirstFile(TMemo& log, TProgressForm& progress)
      : GuiExtractHost(log), progress_(progress) {}
  bool EntryDone() override {
    if (!clicked_) {
      clicked_ = true;
      driver::Click(progress_.StopButton);
    }
    return GuiExtractHost::EntryDone();
  }

 private:
  TProgressForm& progress_;
  bool clicked_ = false;
};

TEST_F(MainWindow, StopEndsTheArchiveInHandAndTheBatchGoesOn) {
  testing::ArchivePlan many;
  for (int i = 0; i < 5; ++i) many.entries.push_back({testing::U16("f" + std::to_string(i)), "x"});
  const std::string stopped = Write("Stopped", testing::BuildArchive(many));
  const std::string next = Write("Next", testing::BuildArchive(TwoFiles("N")));
  main.SetExtractHost(std::make_unique<StopAfterTheFirstFile>(*main.Memo1, progress));
  main.ExtractFiles({stopped, next});
  EXPECT_EQ(testing::TreeOf(dir.path() / "Stopped"), (Tree{{"f0", "x"}}));
  EXPECT_EQ(testing::TreeOf(dir.path() / "Next"),
            (Tree{{"first.txt", "N1"}, {"sub/second.txt", "N2"}}));
  EXPECT_FALSE(progress.StopRequested) << "cleared when the next archive began";
  EXPECT_FALSE(progress.Visible());
  EXPECT_EQ(Log().back(), "Done extracting files");
}

// The window's own host, on a clock that stands still through the first archive, so no frame
// passes and no messages run there by the clock, and moves a frame and more at every look after
// it. Stop is clicked as the first archive's last file is done, written or kept, or as the archive
// ends; the click waits in the queue, as one from the last frame of an archive does.
class StopInTheLastFrame : public GuiExtractHost {
 public:
  StopInTheLastFrame(TMemo& log, TProgressForm& progress, bool atTheEnd)
      : GuiExtractHost(log), progress_(progress), atTheEnd_(atTheEnd) {
    SetClock([this] { return now_ += step_; });
  }
  void SetRange(std::int32_t entryCount, std::uint64_t total) override {
    GuiExtractHost::SetRange(entryCount, total);
    entries_ = entryCount;
  }
  void EntryStarted(const EntryInHand& entry) override {
    GuiExtractHost::EntryStarted(entry);
    last_ = archives_ == 0 && entry.index == entries_ && !atTheEnd_;
  }
  bool EntryDone() override {
    if (last_) driver::ClickLater(progress_.StopButton);
    return GuiExtractHost::EntryDone();
  }
  void EntryKept(const EntryInHand& entry) override {
    if (last_) driver::ClickLater(progress_.StopButton);
    GuiExtractHost::EntryKept(entry);
  }
  void EndArchive() override {
    if (archives_ == 0 && atTheEnd_) driver::ClickLater(progress_.StopButton);
    GuiExtractHost::EndArchive();
    ++archives_;
    last_ = false;
    step_ = std::chrono::milliseconds(20);
  }

 private:
  TProgressForm& progress_;
  const bool atTheEnd_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
  std::chrono::milliseconds step_{0};
  std::int32_t entries_ = 0;
  int archives_ = 0;
  bool last_ = false;
};

// A click made during an archive is heard by that archive, which has all its files then; one that
// comes as it ends finds nothing left to stop. The next archive runs whole.
TEST_F(MainWindow, AStopInTheLastFrameOfAnArchiveNeverEndsTheNext) {
  testing::ArchivePlan three;
  for (int i = 1; i <= 3; ++i)
    three.entries.push_back({testing::U16("f" + std::to_string(i)), "x"});
  const std::string first = Write("First", testing::BuildArchive(three));
  const std::string next = Write("Next", testing::BuildArchive(TwoFiles("N")));
  const struct {
    const char* what;
    bool lastKept, atTheEnd;
    Lines outcome;  // the first archive's
  } cases[] = {
      {"after the last file written", false, false, {"Stopped after 3 of 3 files."}},
      {"after the last file kept",
       true,
       false,
       {"Stopped after 3 of 3 files.", "2 existing files kept."}},
      {"as the archive ends", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path() / "First");
    std::filesystem::remove_all(dir.path() / "Next");
    if (c.lastKept) {
      std::filesystem::create_directory(dir.path() / "First");
      testing::WriteFile(dir / "First/f2", "x");
      testing::WriteFile(dir / "First/f3", "x");
      driver::WhenModal([](TForm& modal) { driver::Click(modal.Control<TButton>("NoToAll")); });
    }
    Lines expected{ArchiveStatusText(first, TargetForArchive(first).folder)};
    expected.insert(expected.end(), c.outcome.begin(), c.outcome.end());
    expected.push_back(ArchiveStatusText(next, TargetForArchive(next).folder));
    expected.push_back("Done extracting files");
    main.SetExtractHost(std::make_unique<StopInTheLastFrame>(*main.Memo1, progress, c.atTheEnd));
    main.ExtractFiles({first, next});
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(testing::TreeOf(dir.path() / "First"), (Tree{{"f1", "x"}, {"f2", "x"}, {"f3", "x"}}));
    EXPECT_EQ(testing::TreeOf(dir.path() / "Next"),
              (Tree{{"first.txt", "N1"}, {"sub/second.txt", "N2"}}));
    EXPECT_FALSE(progress.StopRequested);
  }
}

// A file that is there is asked about, with its date, wherever it lies: below a path longer than
// the system's calls take whole, or dated where the C runtime's conversions give up (on a file
// system that keeps such dates).
TEST_F(MainWindow, TheSecondExtractionAsksAboutAFileWhateverItsPathAndDate) {
  using namespace std::chrono;
  const std::optional<std::filesystem::path> anyDate = testing::AnyDateFolder();
  std::optional<testing::TempDir> dated;
  if (anyDate) dated.emplace(*anyDate);
  const auto seconds = [](sys_seconds t) { return std::int64_t{t.time_since_epoch().count()}; };
  const struct {
    const char* what;
    const std::filesystem::path* root;  // null: no such file system here
    std::string name;
    std::int64_t written;
  } cases[] = {
      {"below a long path", &dir.path(), testing::DeepName("f.txt"),
       seconds(sys_days{2004y / 10 / 20} + 13h)},
      {"dated 1969", dated ? &dated->path() : nullptr, "1969.txt",
       seconds(sys_days{1969y / 7 / 20} + 20h + 17min)},
      {"dated 3001", dated ? &dated->path() : nullptr, "3001.txt",
       seconds(sys_days{3001y / 1 / 1} + 12h)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root == nullptr) {
      std::cout << "no tmpfs: not asked about a file " << c.what << "\n";
      continue;
    }
    const std::string archive = (*c.root / "Data.rwd").string();
    const std::filesystem::path target = *c.root / "Data";
    testing::ArchivePlan layout;
    layout.entries = {{testing::U16(c.name), "old"}};
    testing::WriteFile(archive, testing::BuildArchive(layout));
    main.ExtractFiles({archive});
    testing::SetLastWriteBelow(target, c.name, c.written);

    layout.entries = {{testing::U16(c.name), "new"}};
    testing::WriteFile(archive, testing::BuildArchive(layout));
    std::string asked, shown;
    driver::WhenModal([&](TForm& modal) {
      asked = question.Filename->Caption();
      shown = driver::ShownText(*question.Filedatetime);
      driver::Click(modal.Control<TButton>("No"));
    });
    main.ExtractFiles({archive});
    EXPECT_EQ(asked, (target / c.name).make_preferred().string());
    EXPECT_EQ(shown, DateTimeText(*LocalTimeOf(FileTime{c.written})));
    EXPECT_EQ(testing::ReadBelow(target, c.name), "old");
    testing::RemoveBelow(target, c.name);
  }
}

TEST_F(MainWindow, ABadArchiveGetsItsBoxAndTheBatchGoesOn) {
  testing::ArchivePlan bad = TwoFiles("X");
  bad.magic = "ZIP!";
  const std::string broken = Write("Broken", testing::BuildArchive(bad));
  const std::string good = Write("Good", testing::BuildArchive(TwoFiles("G")));
  std::string shown;
  driver::WhenMessageBox(shown);
  main.ExtractFiles({broken, good});
  EXPECT_EQ(shown, kBadArchiveText);
  EXPECT_EQ(testing::TreeOf(dir.path() / "Good"),
            (Tree{{"first.txt", "G1"}, {"sub/second.txt", "G2"}}));
  EXPECT_EQ(Log().back(), "Done extracting files");
}

// The window's own host, noting the gauge as the archive's last entry starts, between the pieces
// of its copy, and once it is done.
class GaugeWatch : public GuiExtractHost {
 public:
  GaugeWatch(TMemo& log, TProgressForm& progress)
      : GuiExtractHost(log), bar_(*progress.ProgressBar) {}
  void SetRange(std::int32_t entryCount, std::uint64_t total) override {
    GuiExtractHost::SetRange(entryCount, total);
    entries_ = entryCount;
  }
  void EntryStarted(const EntryInHand& entry) override {
    GuiExtractHost::EntryStarted(entry);
    inLast_ = entry.index == entries_;
    if (inLast_) Note();
  }
  bool Pulse() override {
    if (inLast_) Note();
    return GuiExtractHost::Pulse();
  }
  bool EntryDone() override {
    atEnd = {bar_.Progress(), bar_.MaxValue(), bar_.PercentDone()};
    inLast_ = false;
    return GuiExtractHost::EntryDone();
  }

  struct Seen {
    int progress, max, percent;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> inLast;  // the last entry's start, and each pause in its copy
  Seen atEnd{};

 private:
  void Note() { inLast.push_back({bar_.Progress(), bar_.MaxValue(), bar_.PercentDone()}); }

  TCGauge& bar_;
  std::int32_t entries_ = 0;
  bool inLast_ = false;
};

// Progress by bytes: a large last entry (the rest of the archive next to nothing) moves the gauge
// while it is copied, and only its last byte brings it to 100%.
TEST_F(MainWindow, TheGaugeCountsBytesAndReachesTheEndOnlyWithTheLastByte) {
  testing::ArchivePlan layout = TwoFiles("S");
  layout.entries.push_back({testing::U16("big.bin"), std::string(8 << 20, 'b')});
  const std::string archive = Write("Big", testing::BuildArchive(layout));
  auto host = std::make_unique<GaugeWatch>(*main.Memo1, progress);
  GaugeWatch& watch = *host;
  main.SetExtractHost(std::move(host));
  main.ExtractFiles({archive});

  ASSERT_GE(watch.inLast.size(), 4u) << "the copy took no steps";
  EXPECT_LT(watch.inLast.front().percent, 1) << "the small files weigh next to nothing";
  for (const GaugeWatch::Seen& seen : watch.inLast) {
    EXPECT_LT(seen.percent, 100);
    EXPECT_LT(seen.progress, seen.max);
  }
  EXPECT_GT(watch.inLast.back().percent, watch.inLast.front().percent + 50);
  EXPECT_EQ(watch.atEnd.percent, 100);
  EXPECT_EQ(watch.atEnd.progress, watch.atEnd.max);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "Big/big.bin"), std::uintmax_t{8} << 20);
}

// The engine's calls for three entries, the last one large, played to the window's host: a range
// beyond the gauge's int is scaled into it, and a step short of the end stays below 100%. The
// gauge's own rules still hold: a negative count is its range error, positions are clamped.
TEST_F(MainWindow, ALargeLastEntryKeepsTheGaugeBelowTheEndUntilItsLastByte) {
  GuiExtractHost host(*main.Memo1);
  TCGauge& bar = *progress.ProgressBar;
  const std::uint64_t mb = 1 << 20;
  for (const std::uint64_t last : {500 * mb, 5000 * mb, std::uint64_t{1} << 40}) {
    SCOPED_TRACE(last);
    const std::uint64_t total = 3 * kEntryUnits + 10 + last;
    host.BeginArchive("Extracting");
    host.SetRange(3, total);
    EXPECT_EQ(bar.MaxValue(), int(std::min<std::uint64_t>(total, INT_MAX)));
    const std::uint64_t lastStart = 3 * kEntryUnits + 10;
    for (const std::uint64_t done : {lastStart, lastStart + last / 2, total - 1}) {
      host.Progress(done);
      EXPECT_LT(bar.Progress(), bar.MaxValue()) << done;
      EXPECT_LT(bar.PercentDone(), 100) << done;
    }
    EXPECT_EQ(bar.PercentDone(), 99);
    host.Progress(total);
    EXPECT_EQ(std::pair(bar.Progress(), bar.PercentDone()), std::pair(bar.MaxValue(), 100));
    host.EndArchive();
  }

  host.BeginArchive("Extracting");
  try {
    host.SetRange(-1, 0);
    ADD_FAILURE() << "a negative count was taken";
  } catch (const EGaugeRangeError& e) {
    EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
  }
  host.EndArchive();
  bar.SetMaxValue(10);
  bar.SetProgress(15);
  EXPECT_EQ(bar.Progress(), 10);
  bar.SetProgress(-3);
  EXPECT_EQ(bar.Progress(), 0);
}

}  // namespace
}  // namespace tamwick

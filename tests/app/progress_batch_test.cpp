// The progress window during whole batches: the main window's Extract clicked, the file dialog
// and message boxes answered as they come up, Stop and the title bar's close button used with
// the mouse while the batch lets messages run.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gui_extract_host.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/progress.h"
#include "tests/app/modal_script.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {

using qt::WidgetOf;
namespace {

// Runs `action` inside the next round of pending messages, as a user's input arrives.
void WhenMessagesRun(std::function<void()> action) {
  QTimer::singleShot(0, qApp, std::move(action));
}

// The main window's own host with hooks: the Begin, Started and End hooks run once the window
// has done its part, EntryDone's before the messages run.
class HookedHost : public GuiExtractHost {
 public:
  using GuiExtractHost::GuiExtractHost;
  std::function<void(const std::string& status)> onBeginArchive;
  std::function<void(const std::string& status)> onEntryStarted;
  std::function<void()> onEntryDone;
  std::function<void()> beforeEndArchive;

  void BeginArchive(const std::string& status) override {
    GuiExtractHost::BeginArchive(status);
    if (onBeginArchive) onBeginArchive(status);
  }
  void EntryStarted(const EntryInHand& entry) override {
    GuiExtractHost::EntryStarted(entry);
    if (onEntryStarted) onEntryStarted(std::string(entry.status));
  }
  bool EntryDone() override {
    if (onEntryDone) onEntryDone();
    return GuiExtractHost::EntryDone();
  }
  void EndArchive() override {
    if (beforeEndArchive) beforeEndArchive();
    GuiExtractHost::EndArchive();
  }
};

// The time the host paces itself by: frozen, or a step on at every look.
struct TestClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::chrono::milliseconds step{0};
  std::chrono::steady_clock::time_point operator()() { return now += step; }
};
// A frame and more passes between any two looks: the host paints and lets messages run for
// every file, as on a slow disk.
constexpr std::chrono::milliseconds kSlowDisk{20};

// An archive "<tag>.rwd" of `count` files "<tag>/f<i>.txt" holding "<tag><i>".
ArchivePlan Numbered(const std::string& tag, int count) {
  ArchivePlan layout;
  for (int i = 1; i <= count; ++i)
    layout.entries.emplace_back(U16("f" + std::to_string(i) + ".txt"), tag + std::to_string(i));
  return layout;
}

Tree NumberedTree(const std::string& tag, int count) {
  Tree tree;
  for (int i = 1; i <= count; ++i)
    tree.emplace_back("f" + std::to_string(i) + ".txt", tag + std::to_string(i));
  return tree;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ProgressBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.Initialize();
    application.CreateForm(TamwickMainForm);
    application.CreateForm(ProgressForm);
    main = TamwickMainForm;
    progress = ProgressForm;
    auto host = std::make_unique<HookedHost>(*main->Memo1);
    hooks = host.get();
    hooks->SetClock([this] { return clock(); });
    main->SetExtractHost(std::move(host));
    main->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(main)));
  }
  void TearDown() override {
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
  }

  void Write(const std::string& tag, const ArchivePlan& layout) {
    WriteFile(dir / (tag + ".rwd"), BuildArchive(layout));
  }
  std::string ArchiveStatus(const std::string& tag) const {
    return "Extracting " + (dir / (tag + ".rwd")) + " to " + (dir / tag) + "/";
  }
  Lines Log() const { return LogOf(*main); }
  void Extract(const Lines& tags) {
    Lines names;
    for (const std::string& tag : tags) names.push_back(tag + ".rwd");
    script.fileDialogs.push_back(ChooseFiles(dir.str(), names));
    Click(WidgetOf(main->Extract));
    EXPECT_TRUE(script.fileDialogs.empty()) << "the file dialog did not come up";
  }

  TApplication application;
  TTamwickMainForm* main = nullptr;
  TProgressForm* progress = nullptr;
  HookedHost* hooks = nullptr;
  TestClock clock;
  TempDir dir;
  ModalScript script;
};

TEST_F(ProgressBatchTest, StopEndsTheArchiveAfterTheFileInHandAndTheNextArchiveRunsWhole) {
  Write("A", Numbered("A", 4));
  Write("B", Numbered("B", 3));
  clock.step = kSlowDisk;
  int done = 0;
  hooks->onEntryDone = [&] {
    if (++done == 1) WhenMessagesRun([&] { Click(WidgetOf(progress->StopButton)); });
  };
  struct Seen {
    bool stopRequested, visible;
    int progress, max;
  };
  std::vector<Seen> begins, ends;
  hooks->onBeginArchive = [&](const std::string&) {
    begins.push_back({progress->StopRequested, progress->Visible(), 0, 0});
  };
  hooks->beforeEndArchive = [&] {
    ends.push_back({progress->StopRequested, progress->Visible(), progress->ProgressBar->Progress(),
                    progress->ProgressBar->MaxValue()});
  };

  Extract({"A", "B"});
  EXPECT_EQ(TreeOf(dir / "A"), NumberedTree("A", 1));
  EXPECT_EQ(TreeOf(dir / "B"), NumberedTree("B", 3));
  EXPECT_EQ(Log(), (Lines{ArchiveStatus("A"), "Stopped after 1 of 4 files.", ArchiveStatus("B"),
                          "Done extracting files"}));
  ASSERT_EQ(begins.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(begins[1].visible);
  EXPECT_FALSE(begins[1].stopRequested) << "a Stop from the first archive reached the second";
  // The bar counts the bytes of the entries visited and a fixed cost for each: one file of four,
  // then all of the second archive.
  const int file = int(kEntryUnits) + 2;
  EXPECT_TRUE(ends[0].stopRequested);
  EXPECT_EQ(std::pair(ends[0].progress, ends[0].max), std::pair(file, 4 * file));
  EXPECT_FALSE(ends[1].stopRequested);
  EXPECT_EQ(std::pair(ends[1].progress, ends[1].max), std::pair(3 * file, 3 * file));
  EXPECT_FALSE(progress->Visible());
}

TEST_F(ProgressBatchTest, TheCloseButtonHidesTheWindowAndTheArchiveGoesOn) {
  Write("A", Numbered("A", 3));
  Write("B", Numbered("B", 2));
  clock.step = kSlowDisk;
  int done = 0;
  hooks->onEntryDone = [&] {
    if (++done == 1) WhenMessagesRun([&] { WidgetOf(progress)->windowHandle()->close(); });
  };
  std::vector<std::pair<std::string, bool>> shown;  // status, window on screen
  hooks->onEntryStarted = [&](const std::string& status) {
    shown.emplace_back(status, progress->Visible());
  };

  Extract({"A", "B"});
  EXPECT_EQ(TreeOf(dir / "A"), NumberedTree("A", 3));
  EXPECT_EQ(TreeOf(dir / "B"), NumberedTree("B", 2));
  const std::vector<std::pair<std::string, bool>> expected = {
      {"Extracting " + (dir / "A/f1.txt") + " ...", true},
      {"Extracting " + (dir / "A/f2.txt") + " ...", false},
      {"Extracting " + (dir / "A/f3.txt") + " ...", false},
      {"Extracting " + (dir / "B/f1.txt") + " ...", true},
      {"Extracting " + (dir / "B/f2.txt") + " ...", true},
  };
  EXPECT_EQ(shown, expected);
}

TEST_F(ProgressBatchTest, CentredOverTheMainWindowOnTheFirstShowingThenLeftWhereItWas) {
  Write("A", Numbered("A", 2));
  Write("B", Numbered("B", 2));
  WidgetOf(main)->move(180, 140);
  std::vector<QRect> frames;  // the progress window's frame as each archive begins
  hooks->onBeginArchive = [&](const std::string&) {
    frames.push_back(WidgetOf(progress)->frameGeometry());
  };
  int done = 0;
  hooks->onEntryDone = [&] {
    if (++done == 1)
      WhenMessagesRun([&] { WidgetOf(progress)->move(40, 50); });  // the user drags it
  };

  Extract({"A"});
  ASSERT_EQ(frames.size(), 1u);
  const QPoint offCentre = frames[0].center() - WidgetOf(main)->frameGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 1) << offCentre.x() << "," << offCentre.y();

  WidgetOf(main)->move(300, 200);
  Extract({"B"});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(WidgetOf(progress)->pos(), QPoint(40, 50));
  EXPECT_EQ(frames[1].topLeft(), WidgetOf(progress)->frameGeometry().topLeft());
}

// The leftmost column of the bar is navy once anything is done and white at 0%.
bool BarStartsFilled(TCGauge& bar) {
  const TColor fore = bar.ForeColor();
  return WidgetOf(bar)->grab().toImage().pixelColor(0, WidgetOf(bar)->height() / 2) ==
         QColor(fore.Red, fore.Green, fore.Blue);
}

TEST_F(ProgressBatchTest, AnEmptyArchiveShowsZeroPercent) {
  Write("A", Numbered("A", 3));
  ArchivePlan empty;
  Write("E", empty);
  struct Seen {
    std::string status;
    bool visible;
    int percent;
    bool filled;
  };
  std::vector<Seen> ends;
  hooks->beforeEndArchive = [&] {
    ends.push_back({progress->Extracting->Caption(), progress->Visible(),
                    progress->ProgressBar->PercentDone(), BarStartsFilled(*progress->ProgressBar)});
  };

  Extract({"A", "E"});
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].percent, 100);
  EXPECT_TRUE(ends[0].filled);
  EXPECT_EQ(ends[1].status, ArchiveStatus("E"));
  EXPECT_TRUE(ends[1].visible);
  EXPECT_EQ(ends[1].percent, 0);
  EXPECT_FALSE(ends[1].filled);
  EXPECT_FALSE(progress->Visible());
  EXPECT_FALSE(fs::exists(dir / "E"));
}

TEST_F(ProgressBatchTest, ANegativeEntryCountIsABadArchiveAndNeverReachesTheGauge) {
  Write("A", Numbered("A", 3));
  ArchivePlan negative = Numbered("N", 2);
  negative.entryCount = -1;
  Write("N", negative);
  Write("B", Numbered("B", 2));

  Extract({"A", "N", "B"});
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].text, kBadArchiveText);
  EXPECT_EQ(Log(), (Lines{ArchiveStatus("A"), ArchiveStatus("N"),
                          "Not extracted: the entry count is negative (-1).", ArchiveStatus("B"),
                          "Done extracting files"}));
  EXPECT_FALSE(fs::exists(dir / "N"));
  EXPECT_EQ(TreeOf(dir / "B"), NumberedTree("B", 2));
  const int twoFiles = 2 * (int(kEntryUnits) + 2);
  EXPECT_EQ(progress->ProgressBar->MaxValue(), twoFiles);
  EXPECT_FALSE(progress->Visible());

  // Anyone else who hands the gauge a maximum below its minimum still gets its range error.
  TCGauge& bar = *progress->ProgressBar;
  try {
    bar.SetMaxValue(-1);
    ADD_FAILURE() << "a negative maximum was taken";
  } catch (const EGaugeRangeError& e) {
    EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
  }
  EXPECT_EQ(std::pair(bar.MaxValue(), bar.Progress()), std::pair(twoFiles, twoFiles));
}

TEST_F(ProgressBatchTest, AnExceptionEndingTheBatchTakesTheWindowDownFirst) {
  Write("A", Numbered("A", 2));
  Write("B", Numbered("B", 3));
  Write("C", Numbered("C", 2));
  hooks->onEntryStarted = [&](const std::string& status) {
    if (Contains(status, dir / "B/f2.txt")) throw std::runtime_error("out of memory");
  };

  Extract({"A", "B", "C"});
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].text, "out of memory");
  EXPECT_FALSE(script.boxes[0].progressShown);
  EXPECT_FALSE(progress->Visible());
  EXPECT_EQ(Log(), (Lines{ArchiveStatus("A"), ArchiveStatus("B")}));
  EXPECT_EQ(TreeOf(dir / "B"), NumberedTree("B", 1));
  EXPECT_FALSE(fs::exists(dir / "C"));
}

// What the screen holds for the window, against the window drawn afresh as it stands.
bool ScreenShowsCurrentState(TProgressForm& form) {
  const QImage onScreen = WidgetOf(form)->screen()->grabWindow(WidgetOf(form)->winId()).toImage();
  const QImage current = WidgetOf(form)->grab().toImage();
  return onScreen.convertToFormat(QImage::Format_RGB32) ==
         current.convertToFormat(QImage::Format_RGB32);
}

bool OnScreen(TProgressForm& form) {
  return WidgetOf(form)->windowHandle()->isExposed() && ScreenShowsCurrentState(form);
}

// Names of varied length, so that the status line grows and shrinks; with more entries than
// percent steps, some entries leave the bar's percentage as it was.
TEST_F(ProgressBatchTest, OnASlowDiskEachEntryIsOnScreenBeforeItsCopy) {
  ArchivePlan layout;
  Lines names;
  for (int i = 1; i <= 150; ++i) {
    names.push_back("d" + std::to_string(i % 7) + "/" + std::string(1 + i * 13 % 40, 'x') + ".txt");
    layout.entries.emplace_back(U16(names.back()), std::to_string(i));
  }
  Write("A", layout);
  clock.step = kSlowDisk;
  struct Seen {
    std::string status;
    int progress;
    bool onScreen;
  };
  std::vector<Seen> seen;
  hooks->onEntryStarted = [&](const std::string&) {
    seen.push_back(
        {progress->Extracting->Caption(), progress->ProgressBar->Progress(), OnScreen(*progress)});
  };

  Extract({"A"});
  ASSERT_EQ(seen.size(), names.size());
  int notOnScreen = 0;
  int before = 0;  // the bytes and costs of the entries before, as each starts with its cost
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(seen[i].status, "Extracting " + (dir / "A/") + names[i] + " ...");
    EXPECT_EQ(seen[i].progress, before + int(kEntryUnits));
    before += int(kEntryUnits + std::to_string(i + 1).size());
    if (!seen[i].onScreen) ++notOnScreen;
  }
  EXPECT_EQ(notOnScreen, 0) << "entries whose status and bar were not painted at once";
}

// When files come faster than the screen shows pictures, the window is painted once a frame (here
// the clock stands still, so never for that reason), but at once for the first file of each
// archive, a file large enough to take long, and the last file. The progress window is on the
// screen when the first copy starts, without the test waiting for it.
TEST_F(ProgressBatchTest, FastFilesArePaintedAtTheScreensPaceButNeverLeaveItStale) {
  ArchivePlan a;
  for (int i = 1; i <= 250; ++i) {
    a.entries.emplace_back(U16("f" + std::to_string(i)),
                           i == 120 ? std::string(2 << 20, 'L') : "s");
  }
  Write("A", a);
  Write("B", Numbered("B", 5));
  std::vector<std::pair<std::string, bool>> seen;  // status, on the screen before the copy
  hooks->onEntryStarted = [&](const std::string& status) {
    seen.emplace_back(status, OnScreen(*progress));
  };

  Extract({"A", "B"});
  ASSERT_EQ(seen.size(), 255u);
  const auto status = [&](const std::string& path) {
    return "Extracting " + (dir / path) + " ...";
  };
  for (const char* path : {"A/f1", "A/f120", "A/f250", "B/f1.txt", "B/f5.txt"}) {
    const auto it = std::find_if(seen.begin(), seen.end(),
                                 [&](const auto& s) { return s.first == status(path); });
    ASSERT_NE(it, seen.end());
    EXPECT_TRUE(it->second) << path << " was not on the screen before its copy";
  }
  // The bar's own rule paints at most once a percent; nothing else paints a fast file.
  const auto painted =
      std::count_if(seen.begin(), seen.end(), [](const auto& s) { return s.second; });
  EXPECT_LE(painted, 100 + 5 + 5);
  EXPECT_EQ(TreeOf(dir / "B"), NumberedTree("B", 5));
}

// Inside a large file the windows go on taking messages, so a timer set before the copy fires
// before it ends.
TEST_F(ProgressBatchTest, MessagesRunInsideALargeFile) {
  ArchivePlan a;
  a.entries.emplace_back(U16("big.bin"), std::string(8 << 20, 'b'));
  a.entries.emplace_back(U16("after.txt"), "a");
  Write("A", a);
  clock.step = std::chrono::milliseconds(60);
  bool copying = false;
  bool firedWhileCopying = false;
  hooks->onEntryStarted = [&](const std::string& s) {
    copying = Contains(s, "big.bin");
    if (copying) WhenMessagesRun([&] { firedWhileCopying = copying; });
  };
  hooks->onEntryDone = [&] { copying = false; };
  Extract({"A"});
  EXPECT_TRUE(firedWhileCopying);
  EXPECT_EQ(fs::file_size(dir / "A/big.bin"), std::uintmax_t{8} << 20);
}

}  // namespace
}  // namespace tamwick::testing

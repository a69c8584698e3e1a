// The progress window and the overwrite question on whichever backend is built, driven through
// tests/components/driver.h.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/datetime.h"
#include "sysutils/filesystem.h"
#include "tests/components/driver.h"
#include "tests/support/system_limits.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using driver::BoundsOf;

// A box of `form`'s layout table where the form puts it, at its scale.
driver::Bounds Designed(const TForm& form, const TRect& designed) {
  const TRect r = form.Scaled(designed);
  return {r.Left, r.Top, r.Width, r.Height};
}

TEST(ProgressWindow, IsCreatedHiddenWithItsLayout) {
  TProgressForm form;
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Caption(), "Extracting files");
  EXPECT_EQ(form.BorderStyle(), bsToolWindow);
  EXPECT_EQ(form.Position(), poMainFormCenter);
  EXPECT_EQ(std::tuple(form.ClientWidth(), form.ClientHeight()), std::tuple(391, 125));
  EXPECT_EQ(form.Extracting->Caption(), "Extracting");
  EXPECT_EQ(BoundsOf(form, "Extracting").left, 24);
  EXPECT_EQ(BoundsOf(form, "Extracting").top, 16);
  EXPECT_EQ(BoundsOf(form, "Panel1"), (driver::Bounds{24, 40, 337, 25}));
  EXPECT_EQ(BoundsOf(form, "ProgressBar"), (driver::Bounds{2, 2, 333, 21}))
      << "fills the panel inside its two bevels";
  EXPECT_EQ(BoundsOf(form, "StopButton"), (driver::Bounds{158, 88, 75, 25}));
  EXPECT_EQ(form.StopButton->Caption(), "Stop");
  const TCGauge& bar = *form.ProgressBar;
  EXPECT_EQ(std::tuple(bar.MinValue(), bar.MaxValue(), bar.Progress()), std::tuple(0, 100, 0));
  EXPECT_EQ(bar.ForeColor(), clNavy);
  EXPECT_EQ(bar.BackColor(), clWhite);
  EXPECT_FALSE(form.StopRequested);
}

TEST(ProgressWindow, StopOnlySetsTheFlagAndCloseOnlyHides) {
  TProgressForm form;
  form.Extracting->SetCaption("Extracting C:\\Games\\Data\\maps\\a.txt ...");
  form.ProgressBar->SetMaxValue(3);
  form.ProgressBar->SetProgress(1);
  driver::ShowAndWait(form);
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    driver::Click(form.StopButton);
    EXPECT_TRUE(form.StopRequested);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.Extracting->Caption(), "Extracting C:\\Games\\Data\\maps\\a.txt ...");
    EXPECT_EQ(form.ProgressBar->PercentDone(), 33);
  }
  form.StopRequested = false;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.StopRequested) << "the title bar's close button does not stop";
}

// The status line changes with every file; what the screen shows is the latest caption once the
// window is repainted, which the extraction asks for now and then without running messages.
TEST(ProgressWindow, ARepaintShowsTheLatestStatusWhole) {
  TProgressForm form;
  driver::ShowAndWait(form);
  for (int entry = 0; entry < 50; ++entry)
    form.Extracting->SetCaption("Extracting C:\\Games\\Data\\file" + std::to_string(entry) +
                                ".txt ...");
  const std::string latest = "Extracting C:\\Games\\Tom & Jerry\\a.txt ...";
  form.Extracting->SetCaption(latest);
  form.Repaint();
  EXPECT_EQ(driver::ShownText(*form.Extracting), latest);
  EXPECT_EQ(BoundsOf(form, "Extracting"), Designed(form, {24, 16, 337, 13}))
      << "as wide as the bar";
  form.Hide();
}

// A path of 280 characters, as deep as a game's data folders go, to the file `name`.
std::string LongRelativePath(const std::string& name) {
  std::string relative;
  for (int level = 0; relative.size() + name.size() < 280; ++level)
    relative += "a_rather_long_folder_name_for_testing_0" + std::to_string(level) + "/";
  return relative + name;
}

// What a label shows of a path too long for it: where the text starts, and the file's name at its
// end; the whole text is its tool tip and what screen readers read as its description.
void ExpectShortenedToShowStartAndName(TForm& form, TLabel& label, const std::string& whole,
                                       const std::string& end) {
  const std::string shown = driver::ShownText(label);
  EXPECT_LT(shown.size(), whole.size()) << shown;
  EXPECT_EQ(shown.substr(0, 16), whole.substr(0, 16)) << shown;
  const std::string tail = "\u2026" + end;
  EXPECT_TRUE(shown.size() > tail.size() && shown.ends_with(tail)) << shown;
  EXPECT_EQ(driver::ToolTipOf(label), whole);
  EXPECT_EQ(driver::AccessibleOf(form, label.Name().c_str()).description, whole);
}

TEST(ProgressWindow, ALongStatusShowsWhereThePathStartsAndTheFilesName) {
  TProgressForm form;
  driver::ShowAndWait(form);
  const std::string file =
      (std::filesystem::path("C:/Games") / LongRelativePath("Swords & Shields.map"))
          .make_preferred()
          .string();
  const std::string status = "Extracting " + file + " ...";
  form.Extracting->SetCaption(status);
  form.Repaint();
  ASSERT_TRUE(driver::RunUntil([&] { return driver::ToolTipOf(*form.Extracting) == status; }));
  const char separator = std::filesystem::path::preferred_separator;
  ExpectShortenedToShowStartAndName(form, *form.Extracting, status,
                                    separator + std::string("Swords & Shields.map ..."));
  EXPECT_EQ(BoundsOf(form, "Extracting"), Designed(form, {24, 16, 337, 13}));
  form.Hide();
}

class OverwriteQuestion : public ::testing::Test {
 protected:
  OverwriteQuestion() { testing::WriteFile(path, "old"); }

  // Asks about `path`, answering with a click on `button` (or a close when null); notes what the
  // question showed.
  int AskAndClick(const char* button) {
    driver::WhenModal([this, button](TForm& modal) {
      shownPath = form.Filename->Caption();
      shownTime = form.Filedatetime->Caption();
      if (button != nullptr)
        driver::Click(modal.Control<TButton>(button));
      else
        modal.Close();
    });
    return form.AskOverwrite(path);
  }

  testing::TempDir dir;
  const std::string path = dir / "Tom & Jerry.dat";
  TOverwriteWarningForm form;
  std::string shownPath, shownTime;
};

TEST_F(OverwriteQuestion, EachAnswerIsItsModalResult) {
  const struct {
    const char* button;
    int answer;
  } cases[] = {{"Yes", mrYes},         {"YesToAll", mrYesToAll}, {"No", mrNo},
               {"NoToAll", mrNoToAll}, {"Cancel", mrCancel},     {nullptr, mrCancel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button != nullptr ? c.button : "closed");
    EXPECT_EQ(AskAndClick(c.button), c.answer);
    EXPECT_FALSE(form.Visible());
  }
}

TEST_F(OverwriteQuestion, ShowsThePathLiterallyAndTheFilesTime) {
  AskAndClick("Yes");
  EXPECT_EQ(shownPath, path) << "the ampersand shown as itself";
  EXPECT_EQ(shownTime, DateTimeText(*LocalTimeOf(*ReadFileLastWrite(path).written)));
  EXPECT_EQ(form.Label1->Caption(), "This file already exists in the target folder.");
  EXPECT_EQ(form.Label2->Caption(), "Do you want to replace the existing file?");
}

// Dated where the C runtime's conversions give up, or named by a path longer than the system's
// calls take whole: a file that is there is asked about, with its date where the system gives it
// and "(time unknown)" where it does not, and the text fits in the window.
TEST_F(OverwriteQuestion, AFileThatIsThereIsAskedAboutWhateverItsTimeAndPath) {
  using namespace std::chrono;
  const std::optional<std::filesystem::path> anyDate = testing::AnyDateFolder();
  std::optional<testing::TempDir> dated;
  if (anyDate) dated.emplace(*anyDate);
  const std::string deep = testing::DeepName("old.dat");
  const auto dateOf = [](std::int64_t seconds) {
    return DateTimeText(*LocalTimeOf(FileTime{seconds}));
  };
  const std::int64_t y1969 =
      sys_seconds{sys_days{1969y / 7 / 20} + 20h + 17min}.time_since_epoch().count();
  const std::int64_t y3001 = sys_seconds{sys_days{3001y / 1 / 1} + 12h}.time_since_epoch().count();
  const std::int64_t y2004 =
      sys_seconds{sys_days{2004y / 10 / 20} + 13h}.time_since_epoch().count();
  const struct {
    const char* what;
    const std::filesystem::path* root;  // null: no such file system here
    std::string relative;
    std::int64_t written;
    std::string shown;
  } cases[] = {
      {"dated 1969", dated ? &dated->path() : nullptr, "1969.dat", y1969, dateOf(y1969)},
      {"dated 3001", dated ? &dated->path() : nullptr, "3001.dat", y3001, dateOf(y3001)},
#ifdef _WIN32
      {"a long path", &dir.path(), deep, y2004, dateOf(y2004)},
#else
      {"a path over PATH_MAX", &dir.path(), deep, y2004, kTimeUnknown},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root == nullptr) {
      std::cout << "no tmpfs: not asked about a file " << c.what << "\n";
      continue;
    }
    testing::WriteBelow(*c.root, c.relative, "old");
    testing::SetLastWriteBelow(*c.root, c.relative, c.written);
    std::string fits;
    driver::WhenModal([&](TForm& modal) {
      shownPath = form.Filename->Caption();
      // A path as long as this one is laid out before the window paints the rest.
      driver::RunUntil([&] { return driver::ShownText(*form.Filedatetime) == c.shown; });
      shownTime = driver::ShownText(*form.Filedatetime);
      const driver::Bounds time = BoundsOf(form, "Filedatetime");
      if (time.left + time.width > form.ClientWidth()) fits = "beyond the window's edge";
      driver::Click(modal.Control<TButton>("No"));
    });
    const std::string path = (*c.root / c.relative).make_preferred().string();
    EXPECT_EQ(form.AskOverwrite(path), mrNo);
    EXPECT_EQ(shownPath, path);
    EXPECT_EQ(shownTime, c.shown);
    EXPECT_EQ(fits, "");
    EXPECT_EQ(testing::ReadBelow(*c.root, c.relative), "old");
    testing::RemoveBelow(*c.root, c.relative);
  }
}

// A path of 280 characters keeps its start and the file's name in view, in a label that reaches
// from its place to the buttons' right edge and is shortened again when the window is widened.
TEST_F(OverwriteQuestion, ALongPathShowsWhereItStartsAndTheFilesNameWithTheWholePathInItsToolTip) {
  const std::string relative = LongRelativePath("Swords & Shields.map");
  testing::WriteBelow(dir.path(), relative, "old");
  const std::string path = (dir.path() / relative).make_preferred().string();
  const char separator = std::filesystem::path::preferred_separator;
  const std::string name = separator + std::string("Swords & Shields.map");
  driver::Bounds before{}, after{};
  std::string shownBefore, shownAfter;
  driver::WhenModal([&](TForm& modal) {
    driver::RunUntil([&] { return driver::ToolTipOf(*form.Filename) == path; });
    ExpectShortenedToShowStartAndName(form, *form.Filename, path, name);
    before = BoundsOf(form, "Filename");
    shownBefore = driver::ShownText(*form.Filename);
    modal.SetClientSize(modal.ClientWidth() + 200, modal.ClientHeight());
    driver::RunUntil([&] { return driver::ShownText(*form.Filename) != shownBefore; });
    after = BoundsOf(form, "Filename");
    shownAfter = driver::ShownText(*form.Filename);
    driver::Click(modal.Control<TButton>("No"));
  });
  EXPECT_EQ(form.AskOverwrite(path), mrNo);
  EXPECT_EQ(std::tuple(before.left, before.top), std::tuple(form.Scaled(72), form.Scaled(40)));
  const driver::Bounds cancel = BoundsOf(form, "Cancel");
  EXPECT_LE(before.left + before.width, cancel.left + cancel.width);
  EXPECT_EQ(after.width, before.width + 200) << "keeps its margin to the right edge";
  EXPECT_GT(shownAfter.size(), shownBefore.size()) << shownAfter;
  EXPECT_TRUE(shownAfter.ends_with("\u2026" + name)) << shownAfter;
  testing::RemoveBelow(dir.path(), relative);
}

TEST_F(OverwriteQuestion, AFileThatHasGoneIsNotAskedAbout) {
  const std::string gone = dir / "gone.dat";
  EXPECT_EQ(form.AskOverwrite(gone), mrYes);
  EXPECT_FALSE(form.Visible());
}

}  // namespace
}  // namespace tamwick

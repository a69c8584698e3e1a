// What the program remembers from one run to the next, on whichever backend is built: recent
// archives, a dialog's folder, the browser's size and column widths, kept in the platform's
// place (or beside the program when it runs portable) and read again by the next run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/browser_form.h"
#include "app/browser_recent.h"
#include "app/tamwick_main.h"
#include "components/settings.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/display_text.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One run of the program: its windows, gone at the end of the scope as at exit.
struct ProgramRun {
  ProgramRun() {
    TamwickMainForm = &main;
    ProgressForm = &progress;
    OverwriteWarningForm = &question;
    driver::ShowAndWait(main);
  }
  ~ProgramRun() {
    for (TBrowserForm* browser : main.Browsers()) browser->Hide();
    main.Hide();
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
    OverwriteWarningForm = nullptr;
  }
  TBrowserForm& Browse(const std::string& archive) {
    TBrowserForm* browser = main.OpenBrowser(archive);
    if (browser == nullptr) throw std::runtime_error("no browser on " + archive);
    driver::ShowAndWait(*browser);
    return *browser;
  }

  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

std::string Archive(const testing::TempDir& dir, const std::string& name) {
  testing::ArchivePlan plan;
  plan.entries.push_back({testing::U16("a.txt"), "A"});
  const std::string archive = dir / name;
  testing::WriteFile(archive, testing::BuildArchive(plan));
  return archive;
}

Lines Captions(const std::vector<driver::MenuLine>& shown) {
  Lines captions;
  for (const driver::MenuLine& line : shown)
    captions.push_back(line.separator ? "-" : line.caption);
  return captions;
}

// The user's settings folder as the platform names it, which the tests point at a private one.
fs::path UserFolder() {
#ifdef _WIN32
  return fs::path(_wgetenv(L"APPDATA")) / "Tamwick";
#else
  return fs::path(std::getenv("XDG_CONFIG_HOME")) / "tamwick";
#endif
}

TEST(Settings, RecentArchivesAFolderAndTheBrowsersSizesSurviveARestart) {
  testing::TempDir dir;
  const std::string older = Archive(dir, "Older.rwd");
  const std::string latest = Archive(dir, "Latest.rwd");
  const std::string target = dir / "out";
  fs::create_directories(target);
  int width = 0;
  {
    ProgramRun first;
    first.Browse(older);
    TBrowserForm& browser = first.Browse(latest);
    std::vector<TListColumn> columns = browser.Entries->Columns();
    columns[kNameColumn].Width = 321;
    browser.Entries->SetColumns(columns);  // as a drag of the heading's edge leaves it
    browser.SetClientSize(browser.Scaled(700), browser.Scaled(450));
    width = browser.ClientWidth();
    driver::WhenFolderDialog(target);
    ASSERT_TRUE(first.main.SelectFolder->Execute());
  }
  EXPECT_TRUE(fs::is_regular_file(UserFolder() / "tamwick.ini"));
  ReloadSettings();

  ProgramRun second;
  EXPECT_EQ(second.main.SelectFolder->Folder(), target);
  EXPECT_EQ(RecentArchives(), (Lines{latest, older}));
  TBrowserForm& browser = second.Browse(older);
  EXPECT_EQ(RecentArchives(), (Lines{older, latest}));
  EXPECT_EQ(browser.Entries->ColumnWidths()[kNameColumn], 321);
  EXPECT_NEAR(browser.ClientWidth(), width, 1);

  // Recent... offers those still there and opens the one chosen; "Clear recent" forgets them.
  fs::remove(latest);
  std::vector<driver::MenuLine> shown;
  driver::WhenPopupMenu(shown, DisplayText(older));
  driver::Click(browser.Control<TButton>("Recent"));
  EXPECT_EQ(Captions(shown), (Lines{DisplayText(older), "-", "Clear recent"}));
  EXPECT_EQ(second.main.Browsers().size(), 2u);
  driver::WhenPopupMenu(shown, "Clear recent");
  driver::Click(browser.Control<TButton>("Recent"));
  ReloadSettings();
  EXPECT_TRUE(RecentArchives().empty());
}

TEST(Settings, APortableMarkerKeepsThemBesideTheProgram) {
  testing::TempDir program, user;
  const fs::path inUser = user.path() / "tamwick.ini";
  const fs::path beside = program.path() / "tamwick.ini";
  EXPECT_EQ(fs::path(SettingsFileFor(program.str(), user.str())), inUser);
  std::ofstream(program.path() / "portable").put('\n');
  const std::string file = SettingsFileFor(program.str(), user.str());
  EXPECT_EQ(fs::path(file), beside);
  TSettings(file).Write("folder.extractTo", "D:\\Games");
  EXPECT_TRUE(fs::is_regular_file(beside));
  EXPECT_FALSE(fs::exists(inUser));
  EXPECT_EQ(TSettings(file).Read("folder.extractTo"), "D:\\Games");
}

// Values of every shape come back as written, and two copies of the program running at once
// keep each other's changes.
TEST(Settings, ValuesComeBackAsWrittenAndCopiesRunningAtOnceMerge) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "kept" / "tamwick.ini").string();
  const Lines values = {
      "", "a=b", "C:\\Games\\Kohan2\\", "two\nlines\r\n", "\\n", "K\u00f6hn \u6f22"};
  TSettings one(file), other(file);
  for (std::size_t i = 0; i < values.size(); ++i) one.Write("value" + std::to_string(i), values[i]);
  other.WriteList("list", {"first", "C:\\second"});
  other.WriteInt("number", -12);
  one.Remove("value0");

  const TSettings next(file);
  EXPECT_EQ(next.Read("value0", "gone"), "gone");
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_EQ(next.Read("value" + std::to_string(i)), values[i]) << i;
  }
  EXPECT_EQ(next.ReadList("list"), (Lines{"first", "C:\\second"}));
  EXPECT_EQ(next.ReadInt("number", 0), -12);
  EXPECT_EQ(next.ReadInt("value1", 7), 7);
}

}  // namespace
}  // namespace tamwick

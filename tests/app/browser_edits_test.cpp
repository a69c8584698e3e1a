// Changes that come into a browser from outside it, on whichever backend is built: files dropped
// from a file manager onto the list or a folder of the tree, a drop over a name the archive holds
// (the question, either answer), rows dragged onto a folder, and a file opened in its program
// that the program saves, in place or by a new file renamed over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/browser_edit.h"
#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "browser/archive_index.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "dialogs/replace_question.h"
#include "tests/app/program_windows.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;
using testing::ArchivePlan;
using testing::U16;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::uint64_t>;

constexpr int kAllRows = 1000;

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

class BrowserEdits : public ::testing::Test {
 protected:
  BrowserEdits() {
    testing::ShowProgramWindows(main, progress, overwrite);
    ArchivePlan plan;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/deep/c.txt", "C"}})
      plan.entries.push_back({U16(name), bytes});
    testing::WriteFile(dir / "game.rwd", testing::BuildArchive(plan));
    browser = main.OpenBrowser(dir / "game.rwd");
    if (browser == nullptr) throw std::runtime_error("no browser");
    driver::ShowAndWait(*browser);
    fs::create_directories(dir.path() / "outside");
  }
  ~BrowserEdits() override {
    testing::HideProgramWindows(main);
  }

  // A file of the file manager's, with `text` in it.
  std::string Outside(const std::string& name, const std::string& text) {
    fs::path file = dir.path() / "outside" / name;
    fs::create_directories(file.parent_path());
    WriteText(file, text);
    return file.make_preferred().string();
  }
  // The files the browser shows, as the archive would be saved now, with their sizes.
  Files Shown() const {
    Files files;
    const browser::ArchiveIndex& index = browser->Index();
    for (browser::EntryId id = 0; id < index.entryCount(); ++id)
      files[index.StoredName(id)] = index.Size(id);
    return files;
  }
  std::size_t Unsaved() const { return browser->Editing().Unsaved(); }
  browser::FolderId Folder(const std::string& path) const {
    const browser::ArchiveIndex& index = browser->Index();
    for (browser::FolderId id = 0; id < index.folderCount(); ++id)
      if (index.FolderPath(id) == path) return id;
    ADD_FAILURE() << "no folder " << path;
    return browser::kTopFolder;
  }
  int RowNamed(const std::string& name) const {
    const auto rows = driver::ShownRows(browser->Entries, kAllRows);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].at(0) == name) return int(i);
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  // Answers the next question of the browser's with Yes or No, noting what it asked.
  void AnswerNext(bool yes, std::string& asked) {
    driver::WhenModal([yes, &asked](TForm& modal) {
      auto& question = dynamic_cast<TReplaceQuestionForm&>(modal);
      asked = driver::ShownText(*question.Question);
      driver::Click(yes ? question.Yes : question.No);
    });
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm overwrite;
  TBrowserForm* browser = nullptr;
};

TEST_F(BrowserEdits, FilesDroppedAreAddedToTheFolderTheyAreLetGoOver) {
  driver::DropOnRow(browser->Entries, -1, {Outside("top.txt", "1")});
  driver::DropOnRow(browser->Entries, RowNamed("sub"), {Outside("on-row.txt", "2")});
  Outside("pack/x.txt", "3");
  driver::OpenNode(browser->Folders, browser::kTopFolder);
  driver::DropOnNode(browser->Folders, Folder("sub"),
                     {Outside("on-node.txt", "4"), (dir.path() / "outside" / "pack").string()});
  EXPECT_EQ(Shown(), (Files{{"a.txt", 1},
                            {"sub/b.txt", 1},
                            {"sub/deep/c.txt", 1},
                            {"sub/on-node.txt", 1},
                            {"sub/on-row.txt", 1},
                            {"sub/pack/x.txt", 1},
                            {"top.txt", 1}}));
  EXPECT_EQ(Unsaved(), 4u);
  EXPECT_NE(driver::ShownText(*browser->Status).find("Staged 2 changes."), std::string::npos)
      << driver::ShownText(*browser->Status);
}

TEST_F(BrowserEdits, ADropOverANameTheArchiveHoldsIsAskedAboutFirst) {
  driver::OpenNode(browser->Folders, browser::kTopFolder);
  const std::string dropped = Outside("b.txt", std::string(1536, 'b'));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    std::string asked;
    AnswerNext(yes, asked);
    driver::DropOnNode(browser->Folders, Folder("sub"), {dropped});
    EXPECT_EQ(asked.rfind("Replace sub/b.txt (1 byte, ", 0), 0u) << asked;
    EXPECT_NE(asked.find(") with b.txt (1.5 KiB, "), std::string::npos) << asked;
    EXPECT_EQ(Shown().at("sub/b.txt"), yes ? 1536u : 1u);
    EXPECT_EQ(Unsaved(), yes ? 1u : 0u);
  }
}

TEST_F(BrowserEdits, RowsDraggedOntoAFolderAreMovedThere) {
  driver::OpenNode(browser->Folders, browser::kTopFolder);
  driver::OpenNode(browser->Folders, Folder("sub"));
  driver::ClickRow(browser->Entries, RowNamed("a.txt"));
  driver::DragRowsOntoNode(browser->Entries, browser->Folders, Folder("sub/deep"));
  browser->OpenFolder(Folder("sub"));
  driver::ClickRow(browser->Entries, RowNamed("deep"));
  driver::DragRowsOntoNode(browser->Entries, browser->Folders, browser::kTopFolder);
  EXPECT_EQ(Shown(), (Files{{"deep/a.txt", 1}, {"deep/c.txt", 1}, {"sub/b.txt", 1}}));
  EXPECT_EQ(Unsaved(), 2u);
}

// The two ways programs save: over the file's own bytes, or into a new file that then takes the
// file's name.
void RewriteInPlace(const fs::path& file, const std::string& text) {
  WriteText(file, text);
}
void WriteNewAndRenameOver(const fs::path& file, const std::string& text) {
  const fs::path fresh = file.parent_path() / ("~" + file.filename().string() + ".tmp");
  WriteText(fresh, text);
  fs::rename(fresh, file);
}

class FileProgram
    : public BrowserEdits,
      public ::testing::WithParamInterface<void (*)(const fs::path&, const std::string&)> {};

// The copy is made as Open makes it; the test's "program" then saves it.
TEST_P(FileProgram, ASaveInTheFilesProgramIsOfferedBackIntoTheArchive) {
  const std::string copy = Outside("opened/b.txt", "B");
  browser->Opened().Add({.entry = 1, .storedName = "sub/b.txt", .copy = copy});
  ASSERT_EQ(browser->Index().StoredName(1), "sub/b.txt");

  std::string asked;
  AnswerNext(false, asked);
  GetParam()(copy, "B, changed in its program");
  ASSERT_TRUE(driver::RunUntil([&] { return !browser->Watched().NotPutBack().empty(); }));
  EXPECT_EQ(asked, "b.txt was changed in its program. Put it back into the archive?");
  EXPECT_EQ(Shown().at("sub/b.txt"), 1u);
  EXPECT_EQ(Unsaved(), 0u);

  // Offered again, from the menu too, until it is put back.
  const std::string offer = "Put back files changed in their programs\u2026";
  const auto offered = [&] {
    std::vector<driver::MenuLine> shown;
    driver::WhenPopupMenu(shown, "");
    driver::RightClickRow(browser->Entries, -1);
    return std::any_of(shown.begin(), shown.end(),
                       [&](const driver::MenuLine& line) { return line.caption == offer; });
  };
  EXPECT_TRUE(offered());
  AnswerNext(true, asked);
  browser->Watched().OfferNotPutBack();
  EXPECT_EQ(Shown().at("sub/b.txt"), std::string("B, changed in its program").size());
  EXPECT_TRUE(browser->Watched().NotPutBack().empty());
  EXPECT_FALSE(offered());

  AnswerNext(true, asked);
  GetParam()(copy, "B, changed in its program again");
  ASSERT_TRUE(driver::RunUntil([&] { return Unsaved() == 2; }));
  EXPECT_EQ(Shown().at("sub/b.txt"), std::string("B, changed in its program again").size());
}

INSTANTIATE_TEST_SUITE_P(Saves, FileProgram,
                         ::testing::Values(&RewriteInPlace, &WriteNewAndRenameOver),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("InPlace")
                                                  : std::string("NewFileRenamedOver");
                         });

}  // namespace
}  // namespace tamwick

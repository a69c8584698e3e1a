// The file watcher on whichever backend is built: a file saved by another program, in place or
// by a new file renamed over it, is told once for each save, and only while it is watched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/file_watcher.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// The two ways programs save: over the file's own bytes, or into a new file that then takes the
// file's name.
void RewriteInPlace(const fs::path& file, const std::string& text) {
  WriteText(file, text);
}
void WriteNewAndRenameOver(const fs::path& file, const std::string& text) {
  const fs::path fresh = file.parent_path() / (file.filename().string() + ".new");
  WriteText(fresh, text);
  fs::rename(fresh, file);
}

class FileWatcher : public ::testing::TestWithParam<void (*)(const fs::path&, const std::string&)> {
 protected:
  FileWatcher() {
    WriteText(file, "as unpacked");
    WriteText(other, "another file");
    watcher.OnChange = [this](const std::string& changed) { told.push_back(changed); };
    watcher.Watch(file.string());
    watcher.Watch(other.string());
  }
  // Another file of the folder, saved last: once it is told, everything before it was seen.
  // What was told, in order of the names.
  Files SaveTheOtherAndWait() {
    WriteText(other, "another file, saved " + std::to_string(++otherSaves) + " times");
    EXPECT_TRUE(driver::RunUntil(
        [this] { return std::find(told.begin(), told.end(), other.string()) != told.end(); }));
    Files sorted = std::exchange(told, {});
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  testing::TempDir dir;
  fs::path file = dir.path() / "readme.txt";
  fs::path other = dir.path() / "notes.txt";
  TFileWatcher watcher;
  Files told;
  int otherSaves = 0;
};

TEST_P(FileWatcher, EachSaveIsToldOnce) {
  const Files both = {other.string(), file.string()};  // notes.txt, readme.txt
  GetParam()(file, "changed in its program");
  EXPECT_EQ(SaveTheOtherAndWait(), both);
  GetParam()(file, "changed again, and longer");
  EXPECT_EQ(SaveTheOtherAndWait(), both) << "the file is still watched";
  EXPECT_EQ(SaveTheOtherAndWait(), Files{other.string()}) << "an unchanged file is not told";
}

TEST_P(FileWatcher, AFileForgottenIsNotTold) {
  watcher.Forget(file.string());
  EXPECT_FALSE(watcher.Watching(file.string()));
  GetParam()(file, "changed in its program");
  EXPECT_EQ(SaveTheOtherAndWait(), Files{other.string()});
}

INSTANTIATE_TEST_SUITE_P(Saves, FileWatcher,
                         ::testing::Values(&RewriteInPlace, &WriteNewAndRenameOver),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("InPlace")
                                                  : std::string("NewFileRenamedOver");
                         });

}  // namespace
}  // namespace tamwick

// A scratch folder for one test, and a way to read back the tree a test leaves in it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tamwick::testing {

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  // In `parent` instead.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // In the host's own separators, as the programs write paths.
  std::string operator/(const std::string& rel) const {
    return (path_ / rel).make_preferred().string();
  }

 private:
  std::filesystem::path path_;
};

// Every regular file below `root` (links left out), as sorted ("relative/path", content) pairs;
// empty when `root` does not exist.
std::vector<std::pair<std::string, std::string>> TreeOf(const std::filesystem::path& root);

}  // namespace tamwick::testing

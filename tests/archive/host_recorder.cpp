#include "tests/archive/host_recorder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tamwick::testing {

void HostRecorder::BeginArchive(const std::string& status) { calls.push_back("begin " + status); }

void HostRecorder::BadArchive(BadArchiveKind kind, const std::string&, const std::string& problem) {
  const char* what = kind == BadArchiveKind::kCannotOpen ? "cannot-open"
                     : kind == BadArchiveKind::kBadMagic ? "bad-magic"
                                                         : "malformed";
  calls.push_back(std::string("bad ") + what + ": " + problem);
}

void HostRecorder::SetRange(std::int32_t entryCount) {
  calls.push_back("range " + std::to_string(entryCount));
}

void HostRecorder::EntryStarted(const std::string& status) { calls.push_back("entry " + status); }

OverwriteAnswer HostRecorder::AskOverwrite(const std::string& path) {
  calls.push_back("ask " + path);
  if (answers.empty()) return OverwriteAnswer::kYes;
  const OverwriteAnswer a = answers.front();
  answers.pop_front();
  return a;
}

void HostRecorder::Failure(const ExtractFailure& failure) {
  failures.push_back(failure);
  calls.push_back("failure " + failure.LogLine());
}

bool HostRecorder::EntryDone() {
  calls.push_back("done");
  ++entriesDone;
  return stopAfterEntries >= 0 && entriesDone >= stopAfterEntries;
}

void HostRecorder::EndArchive() { calls.push_back("end"); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tamwick-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make folders read-only; open them up again so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::pair<std::string, std::string>> TreeOf(const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.is_symlink()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    tree.emplace_back(std::filesystem::relative(e.path(), root).string(), s.str());
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace tamwick::testing

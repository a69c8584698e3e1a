/*
 * Finds entries whose paths differ as stored but are the same once folded, without holding every
 * name in memory. Note keeps a hash and an index for each entry; Report then groups them by hash,
 * opens the archive again and compares the real folded paths of the few whose hashes met. An
 * accidental hash collision therefore costs a second look but is never told as a clash. Both steps
 * build their path in key_, and Report uses up the notes.
 */
#include "cli/case_clashes.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "archive/entry_name.h"
#include "archive/text.h"
#include "archive/tgck_reader.h"
#include "cli/platform.h"
#include "cli/reports.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

// The first entry seen under a folded path.
struct FirstNamed {
  std::int32_t index;
  std::string name;
};

bool SameLevels(const std::string& earlier, const std::vector<std::string_view>& levels,
                std::vector<std::string_view>& scratch) {
  SplitEntryName(earlier, scratch);
  return scratch == levels;
}

}  // namespace

void CaseClashes::FoldedPath(const std::vector<std::string_view>& levels) {
  key_.clear();
  for (const std::string_view level : levels) {
    AppendCaseFolded(level, key_);
    // The '/' after each level keeps levels apart: "ab", "c" gives "ab/c/", while "a", "bc" gives
    // "a/bc/".
    key_ += '/';
  }
}

void CaseClashes::Note(std::int32_t index, const std::vector<std::string_view>& levels) {
  FoldedPath(levels);
  noted_.push_back({std::hash<std::string_view>{}(key_), index});
}

// The entries whose folded paths have a hash that another entry's has, in directory order.
std::vector<std::int32_t> CaseClashes::Suspects() {
  std::sort(noted_.begin(), noted_.end(), [](const Noted& a, const Noted& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
  });
  std::vector<std::int32_t> suspects;
  for (std::size_t i = 0; i < noted_.size();) {
    std::size_t end = i + 1;
    while (end < noted_.size() && noted_[end].hash == noted_[i].hash) ++end;
    if (end - i > 1) {
      for (std::size_t k = i; k < end; ++k) suspects.push_back(noted_[k].index);
    }
    i = end;
  }
  noted_.clear();
  noted_.shrink_to_fit();
  // Back from hash order to index order, since Report walks the archive and this list forward
  // together, once.
  std::sort(suspects.begin(), suspects.end());
  return suspects;
}

int CaseClashes::Report(const std::string& path, std::FILE* err) {
  const std::vector<std::int32_t> suspects = Suspects();
  if (suspects.empty()) return 0;
  TgckReader reader;
  if (!OpenForReading(reader, path, err)) return 1;
  std::unordered_map<std::string, FirstNamed> firstNamed;  // by folded path
  std::vector<std::string_view> levels, earlierLevels;
  TgckEntry entry;
  std::string name;
  int clashes = 0;
  auto next = suspects.begin();
  while (next != suspects.end() && reader.Next(entry)) {
    if (reader.index() != *next) continue;
    ++next;
    name.clear();
    AppendUtf8(entry.name, name);
    if (SplitEntryName(name, levels) != NameVerdict::kOk) continue;
    FoldedPath(levels);
    const auto [first, added] = firstNamed.try_emplace(key_, FirstNamed{reader.index(), name});
    // The first entry stays the one compared against: for A.txt, a.txt, A.txt only the second is
    // told, as the third repeats the first exactly.
    if (added || SameLevels(first->second.name, levels, earlierLevels)) continue;
    Print(err, "%s: Case clash: entry %d \"%s\" and entry %d \"%s\"\n", DisplayText(path).c_str(),
          first->second.index, DisplayText(first->second.name).c_str(), reader.index(),
          DisplayText(name).c_str());
    ++clashes;
  }
  return clashes;
}

}  // namespace tamwick::cli

#include "archive/extract/case_clash.h"

#include <functional>

#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "sysutils/case_fold.h"

namespace tamwick {

CaseClash::CaseClash(const std::string& targetDir, TgckReader& reader)
    : targetDir_(targetDir), reader_(reader) {}

std::uint64_t CaseClash::FoldedBelow(std::string_view below) {
  folded_.clear();
  AppendCaseFolded(below, folded_);
  return std::hash<std::string_view>{}(folded_);
}

void CaseClash::Written(const FileIdentity& identity, std::uint64_t foldedPath,
                        std::int64_t entryPosition) {
  written_.Add(identity, foldedPath, entryPosition);
}

std::optional<CaseClash::Earlier> CaseClash::EarlierAt(std::int64_t entryPosition) {
  if (!reader_.NameAt(entryPosition, earlierName16_)) return std::nullopt;
  earlierName_.clear();
  AppendUtf8(earlierName16_, earlierName_);
  if (SplitEntryName(earlierName_, earlierLevels_) != NameVerdict::kOk) return std::nullopt;
  Earlier earlier;
  JoinHostLevels(earlierLevels_, earlier.path);
  earlier.path.insert(0, targetDir_);
  earlier.levels.assign(earlierLevels_.begin(), earlierLevels_.end());
  return earlier;
}

// A name found taken by a file that this run wrote for an earlier entry under another spelling.
// The very same name again is the overwrite question's, as for any file.
CaseClash::Ruling CaseClash::Rule(const FileProbe& probe, const std::string& path,
                                  std::span<const std::string_view> levels, TargetFolder& target) {
  if (probe.kind != FileProbe::Kind::kFile) return {};
  if (const std::optional<std::int64_t> at = written_.Find(probe.identity)) {
    const std::optional<Earlier> earlier = EarlierAt(*at);
    if (!earlier || earlier->path == path) return {};
    return Ruling{.clash = true, .earlierPath = earlier->path};
  }
  // A file system may give each spelling of a name an identity of its own (FAT through FUSE
  // does); then the folder's listing tells which file the spelling found.
  return RuleByListing(path, levels, target);
}

// A file this run wrote for an earlier entry whose path differs from the entry's in letter case
// only is found by the folded path: no system call, and nothing found on a run that writes each
// path once, as most do. Only then is the folder's listing read.
CaseClash::Ruling CaseClash::RuleByListing(const std::string& path,
                                           std::span<const std::string_view> levels,
                                           TargetFolder& target) {
  const std::optional<std::int64_t> at = written_.FindFolded(FoldedPath(path));
  if (!at) return {};
  const std::string folded = folded_;
  std::optional<Earlier> earlier = EarlierAt(*at);
  if (!earlier || earlier->path == path) return {};
  FoldedPath(earlier->path);
  if (folded_ != folded || earlier->levels.size() != levels.size()) return {};
  const bool own = OwnSpellingListed(levels, earlier->levels, target);
  return Ruling{.clash = !own, .foldersLeft = true, .earlierPath = std::move(earlier->path)};
}

// Whether, at a level where the entry and the earlier one are spelled differently, the folder
// lists the entry's own spelling: then that is a name of its own, not the earlier one found in
// another letter case. Leaves another folder entered.
bool CaseClash::OwnSpellingListed(std::span<const std::string_view> levels,
                                  const std::vector<std::string>& earlier, TargetFolder& target) {
  const std::size_t leaf = levels.size() - 1;
  if (levels[leaf] != earlier[leaf] && target.HoldsExactly(levels[leaf])) return true;
  for (std::size_t i = 0; i < leaf; ++i) {
    if (levels[i] == earlier[i]) continue;
    if (target.EnterFolder(levels.first(i)).kind != FolderResult::Kind::kOk ||
        target.HoldsExactly(levels[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace tamwick

#include "archive/check/archive_check.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "sysutils/case_fold.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"
#include "sysutils/plural.h"

namespace tamwick {

std::string LandsElsewhereAs(std::string_view name, std::vector<std::string_view>& levels) {
  if (name.empty() || (name.front() != '/' && name.front() != '\\')) return "";
  if (SplitEntryName(name, levels) != NameVerdict::kOk) return "";
  std::string landing;
  for (const std::string_view level : levels) {
    if (!landing.empty()) landing += kHostRules.separator;
    landing += level;
  }
  return landing;
}

namespace {

CheckFinding Found(CheckFinding::Kind kind, std::int32_t index, std::string name,
                   std::string detail) {
  CheckFinding finding;
  finding.kind = kind;
  finding.index = index;
  finding.name = std::move(name);
  finding.detail = std::move(detail);
  return finding;
}

// Entries whose files' paths below the target are one. The same path again is a duplicate, which
// extraction asks about as about an existing file. Where letter case is ignored, two entries also
// clash when their paths are the same once Unicode simple case folding is applied but are not the
// same path as stored; folders that differ in case alone are one folder on such a system and no
// clash; only the files' paths are compared.
//
// The directory is read twice: the first reading keeps a hash of each path (16 bytes an entry),
// the second looks at the entries whose hashes met, and only at those.
class SamePaths {
 public:
  explicit SamePaths(bool fold) : fold_(fold) {}

  // Notes an entry that extraction would write, its name split into `levels`.
  void Note(std::int32_t index, const std::vector<std::string_view>& levels) {
    FoldedPath(levels);
    noted_.push_back({std::hash<std::string_view>{}(key_), index});
  }

  // Reads the archive again for the entries whose hashes met and adds each duplicate and clash to
  // `findings`.
  void Find(const std::string& path, Disk& disk, std::vector<CheckFinding>& findings);

 private:
  struct Noted {
    std::uint64_t hash;
    std::int32_t index;
  };
  struct FirstNamed {
    std::int32_t index;
    std::string name;
  };
  void FoldedPath(const std::vector<std::string_view>& levels) {
    key_.clear();
    for (const std::string_view level : levels) {
      if (fold_) {
        AppendCaseFolded(level, key_);
      } else {
        key_ += level;
      }
      key_ += '/';
    }
  }
  std::vector<std::int32_t> Suspects();

  bool fold_;
  std::vector<Noted> noted_;
  std::string key_;  // the folded path in hand
};

// The entries whose folded paths have a hash that another entry's has, in directory order.
std::vector<std::int32_t> SamePaths::Suspects() {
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
  std::sort(suspects.begin(), suspects.end());
  return suspects;
}

void SamePaths::Find(const std::string& path, Disk& disk, std::vector<CheckFinding>& findings) {
  const std::vector<std::int32_t> suspects = Suspects();
  if (suspects.empty()) return;
  TgckReader reader;
  if (const OpenStatus status = reader.Open(path, disk); status != OpenStatus::kOk) {
    findings.push_back(
        Found(CheckFinding::Kind::kUnreadable, 0, "", UnusableReason(status, reader.problem())));
    return;
  }
  std::unordered_map<std::string, FirstNamed> firstNamed;  // by folded path
  std::vector<std::string_view> levels, earlierLevels;
  TgckEntry entry;
  std::string name;
  auto next = suspects.begin();
  while (next != suspects.end() && reader.Next(entry)) {
    if (reader.index() != *next) continue;
    ++next;
    name.clear();
    AppendUtf8(entry.name, name);
    if (SplitEntryName(name, levels) != NameVerdict::kOk) continue;
    FoldedPath(levels);
    const auto [first, added] = firstNamed.try_emplace(key_, FirstNamed{reader.index(), name});
    if (added) continue;
    SplitEntryName(first->second.name, earlierLevels);
    const bool same = earlierLevels == levels;
    CheckFinding met = Found(same ? CheckFinding::Kind::kDuplicate : CheckFinding::Kind::kCaseClash,
                             first->second.index, first->second.name, "");
    met.otherIndex = reader.index();
    met.otherName = name;
    findings.push_back(std::move(met));
  }
}

}  // namespace

std::string CheckFinding::Text() const {
  const auto entryText = [](std::int32_t at, const std::string& stored) {
    return Fill(Tr("entry {1} \"{2}\""), {std::to_string(at), DisplayText(stored)});
  };
  const std::string entry = entryText(index, name);
  switch (kind) {
    case Kind::kUnsafeName:
      return Fill(Tr("{1}: unsafe name: {2}"), {entry, detail});
    case Kind::kMissingBytes:
      return entry + ": " + detail;
    case Kind::kLandsElsewhere:
      return Fill(Tr("{1}: unpacked as {2}"), {entry, DisplayText(detail)});
    case Kind::kMalformed:
      return UnusableReason(OpenStatus::kMalformed, detail);
    case Kind::kUnreadable:
      return detail;
    case Kind::kCaseClash:
      return Fill(Tr("Case clash: {1} and {2}"), {entry, entryText(otherIndex, otherName)});
    case Kind::kDuplicate:
      return Fill(Tr("Duplicate name: {1} repeats {2}"), {entryText(otherIndex, otherName), entry});
  }
  return "";
}

int ArchiveCheck::problems() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [](const CheckFinding& f) { return f.Problem(); }));
}

std::vector<CheckLine> CheckReport(const ArchiveCheck& check) {
  if (!check.unusable.empty()) return {CheckLine{.problem = true, .text = check.unusable}};
  std::vector<CheckLine> lines;
  for (const CheckFinding& finding : check.findings) {
    lines.push_back(CheckLine{.problem = finding.Problem(), .text = finding.Text()});
  }
  return lines;
}

std::string CheckVerdict(const ArchiveCheck& check) {
  if (check.Whole()) {
    return Counted("OK, {1} entry", "OK, {1} entries", static_cast<std::uint64_t>(check.entries));
  }
  return Counted("{1} problem found", "{1} problems found",
                 static_cast<std::uint64_t>(check.unusable.empty() ? check.problems() : 1));
}

ArchiveCheck CheckArchive(const std::string& path, bool caseInsensitive, Disk& disk) {
  ArchiveCheck check;
  TgckReader reader;
  check.unusable = UnusableReason(reader.Open(path, disk), reader.problem());
  if (!check.unusable.empty()) return check;
  check.entries = reader.entryCount();
  TgckEntry entry;
  std::string name;
  std::vector<std::string_view> levels;
  SamePaths samePaths(caseInsensitive);
  using Kind = CheckFinding::Kind;
  while (reader.Next(entry)) {
    name.clear();
    AppendUtf8(entry.name, name);
    const NameVerdict verdict = SplitEntryName(name, levels);
    // A folder entry only makes its folder: nothing to check beyond its name.
    if (verdict != NameVerdict::kOk && verdict != NameVerdict::kFolder) {
      check.findings.push_back(
          Found(Kind::kUnsafeName, reader.index(), name, RefusalReason(verdict)));
    } else if (verdict == NameVerdict::kOk) {
      samePaths.Note(reader.index(), levels);
    }
    if (std::string missing = MissingBytes(HeldPart(entry, reader.fileSize())); !missing.empty()) {
      check.findings.push_back(
          Found(Kind::kMissingBytes, reader.index(), name, std::move(missing)));
    }
    if (std::string landing = LandsElsewhereAs(name, levels); !landing.empty()) {
      check.findings.push_back(
          Found(Kind::kLandsElsewhere, reader.index(), name, std::move(landing)));
    }
  }
  if (!reader.problem().empty()) {
    check.findings.push_back(Found(Kind::kMalformed, 0, "", reader.problem()));
  }
  samePaths.Find(path, disk, check.findings);
  return check;
}

}  // namespace tamwick

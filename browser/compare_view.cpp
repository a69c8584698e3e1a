/*
 * Turns the flat list of differences into answers per entry, per folder and per row. The
 * comparison pushes findings and progress through CompareFindings; the CompareView constructor
 * then ties each finding to an entry of the index or to a row of its own, and counts it in its
 * folder and the folders above. The text and state methods only read those tables. The view holds
 * the index by reference, so the index must outlive it.
 */
#include "browser/compare_view.h"

#include <utility>

#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::browser {

namespace {

// The enumerator's value is the index into StateCounts and into the names of StateName, so the
// three must keep the same order and length.
std::size_t At(CompareState state) {
  return static_cast<std::size_t>(state);
}

// The order a folder's summary tells its counts in: what changed first, what went wrong last.
constexpr CompareState kSummaryOrder[] = {CompareState::kChanged,   CompareState::kAdded,
                                          CompareState::kRemoved,   CompareState::kMoved,
                                          CompareState::kRefused,   CompareState::kIncomplete,
                                          CompareState::kUnreadable};

std::string WithReason(const Finding& finding) {
  std::string text = StateName(finding.state);
  if (!finding.reason.empty()) text += ": " + finding.reason;
  return text;
}

}  // namespace

void CompareFindings::Difference(const CompareDifference& d) {
  found.push_back({d.state, std::string(d.name), std::string(d.oldName), d.oldSize, d.newSize,
                   d.side, d.reason, d.entry});
}

void CompareFindings::Compared(std::uint64_t doneNow, std::uint64_t ofAll) {
  // The two counters are stored separately and relaxed: a reader may see a new total beside an old
  // count, and must not take them as a sign that findings are ready.
  progress_->of.store(ofAll, std::memory_order_relaxed);
  progress_->done.store(doneNow, std::memory_order_relaxed);
}

const char* StateName(CompareState state) {
  static constexpr const char* kNames[] = {"same",  "added",   "removed",    "changed",
                                           "moved", "refused", "incomplete", "unreadable"};
  return kNames[At(state)];
}

std::string Grouped(std::uint64_t count) {
  std::string digits = std::to_string(count);
  // Works from the right, so an inserted comma never shifts a place still to come: 1234567 becomes
  // 1234,567 and then 1,234,567. Three digits or fewer get none.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string SummaryText(const StateCounts& counts) {
  std::string text;
  // kSame is not in the order, so a count of it would never be told.
  for (const CompareState state : kSummaryOrder) {
    if (counts[At(state)] == 0) continue;
    if (!text.empty()) text += ", ";
    text += Grouped(counts[At(state)]) + " " + StateName(state);
  }
  return text;
}

CompareView::CompareView(const ArchiveIndex& index, std::string other, bool otherIsArchive,
                         std::vector<Finding> findings)
    : index_(index),
      other_(std::move(other)),
      otherIsArchive_(otherIsArchive),
      findings_(std::move(findings)),
      below_(index.folderCount()) {
  std::vector<std::string_view> levels;
  for (std::uint32_t at = 0; at < findings_.size(); ++at) {
    const Finding& finding = findings_[at];
    // The sign is tested before the cast to unsigned. A finding with no entry in this index goes
    // on to become a row of the other source.
    if (finding.entry >= 0 && static_cast<std::uint32_t>(finding.entry) < index.entryCount()) {
      const auto id = static_cast<EntryId>(finding.entry);
      // Should two findings name one entry, the later is the one looked up, while both are
      // counted.
      ofEntry_[id] = at;
      CountUp(index.FolderOf(id), finding.state);
      continue;
    }
    OtherRow row{at, kTopFolder, DisplayText(finding.name)};
    // A name extraction refuses stands whole in the top folder, as the index shows its own.
    if (finding.state == CompareState::kRemoved) {
      SplitLevels(finding.name, '/', levels);
      std::size_t depth = 0;
      // With only folder "a" in the index, "a/b/c.txt" gives depth 1 and folder "a", and the row
      // shows "b/c.txt".
      row.folder = NearestFolder(levels, depth);
      std::string rest;
      JoinLevels(std::span(levels).subspan(depth), '/', rest);
      row.shown = DisplayText(rest);
    }
    CountUp(row.folder, finding.state);
    otherRows_.push_back(std::move(row));
  }
}

// The deepest folder of the index that the path's folder levels lead to; `depth` the levels it
// took.
FolderId CompareView::NearestFolder(const std::vector<std::string_view>& levels,
                                    std::size_t& depth) const {
  FolderId folder = kTopFolder;
  depth = 0;
  // The last level is the file's own name and is never looked up as a folder, so at least one
  // level is left to show.
  while (depth + 1 < levels.size()) {
    // The level is escaped before it is matched, as the names FolderName gives are compared as
    // they stand.
    const std::string level = DisplayText(levels[depth]);
    bool found = false;
    for (const FolderId sub : index_.Subfolders(folder)) {
      if (index_.FolderName(sub) != level) continue;
      folder = sub;
      found = true;
      break;
    }
    if (!found) break;
    ++depth;
  }
  return folder;
}

// Counts the finding in the folder and in each one above it, the top folder included, which is why
// Overall can read the top folder's counts. The loop ends only at kTopFolder, so every chain of
// parents must lead there.
void CompareView::CountUp(FolderId folder, CompareState state) {
  for (;;) {
    ++below_[folder][At(state)];
    if (folder == kTopFolder) return;
    folder = index_.Parent(folder);
  }
}

std::optional<CompareState> CompareView::StateOf(EntryId id) const {
  if (index_.Status(id) == EntryStatus::kFolder) return std::nullopt;
  const Finding* finding = FindingOf(id);
  return finding != nullptr ? finding->state : CompareState::kSame;
}

// The pointer leads into findings_, which nothing changes after the constructor, so it holds as
// long as the view does.
const Finding* CompareView::FindingOf(EntryId id) const {
  const auto found = ofEntry_.find(id);
  return found != ofEntry_.end() ? &findings_[found->second] : nullptr;
}

std::string CompareView::EntryText(EntryId id) const {
  if (index_.Status(id) == EntryStatus::kFolder) return {};
  const Finding* finding = FindingOf(id);
  if (finding == nullptr) return StateName(CompareState::kSame);
  // A move tells the old name in place of any reason.
  if (finding->state == CompareState::kMoved) return "moved from " + DisplayText(finding->oldName);
  return WithReason(*finding);
}

std::string CompareView::FolderText(FolderId id) const {
  return SummaryText(below_[id]);
}

// What the other source holds and could not be compared is said to be its own.
std::string CompareView::OtherText(const OtherRow& row) const {
  const Finding& finding = findings_[row.finding];
  if (finding.state == CompareState::kRemoved) return StateName(finding.state);
  return std::string(StateName(finding.state)) + " in " + DisplayText(ExtractFileName(other_)) +
         (finding.reason.empty() ? "" : ": " + finding.reason);
}

// Gives the rows of this very folder, not of those below it. The pointers lead into otherRows_,
// filled only by the constructor.
std::vector<const OtherRow*> CompareView::OtherRows(FolderId folder) const {
  std::vector<const OtherRow*> rows;
  for (const OtherRow& row : otherRows_) {
    if (row.folder == folder) rows.push_back(&row);
  }
  return rows;
}

std::vector<const OtherRow*> CompareView::AllOtherRows() const {
  std::vector<const OtherRow*> rows;
  for (const OtherRow& row : otherRows_) rows.push_back(&row);
  return rows;
}

// A folder differs when its summary has any text; a folder entry has no state and so never
// differs.
bool CompareView::Differs(Row row) const {
  if (row.folder()) return !FolderText(row.id()).empty();
  const std::optional<CompareState> state = StateOf(row.id());
  return state && *state != CompareState::kSame;
}

}  // namespace tamwick::browser

// What a comparison of the browsed archive with another source found, laid over the archive's
// index: each entry's state, the files only the other source has (shown in the folder of the
// index nearest their path), and what each folder holds below it. The archive is the second
// source of the comparison: what it adds, changes and moves is what extracting the differences
// takes from it.
//
// The comparison itself runs on any thread into CompareFindings; the view is then made on the
// thread that uses the index.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/compare/compare.h"
#include "browser/archive_index.h"

namespace tamwick::browser {

// A difference as the comparison told it, kept after the call.
struct Finding {
  CompareState state = CompareState::kSame;
  std::string name;
  std::string oldName;
  std::uint64_t oldSize = 0;
  std::uint64_t newSize = 0;
  int side = 1;
  std::string reason;
  std::int32_t entry = -1;
};

// How far a comparison has come, for another thread to read.
struct CompareProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> of{0};
};

// Takes every difference and tells `progress` how far the comparison has come; stops when the
// token asks.
class CompareFindings : public CompareHost {
 public:
  CompareFindings(std::stop_token stop, std::shared_ptr<CompareProgress> progress)
      : stop_(std::move(stop)), progress_(std::move(progress)) {}
  void Difference(const CompareDifference& difference) override;
  bool Stop() override { return stop_.stop_requested(); }
  void Compared(std::uint64_t done, std::uint64_t of) override;

  std::vector<Finding> found;

 private:
  std::stop_token stop_;
  std::shared_ptr<CompareProgress> progress_;
};

// A row of the list that stands for a file of the other source alone.
struct OtherRow {
  std::uint32_t finding;  // in the view's findings
  FolderId folder;        // the folder whose list shows it
  std::string shown;      // its path below that folder, escaped
};

using StateCounts = std::array<std::uint32_t, 8>;  // indexed by CompareState

class CompareView {
 public:
  CompareView(const ArchiveIndex& index, std::string other, bool otherIsArchive,
              std::vector<Finding> findings);

  const std::string& other() const { return other_; }
  bool otherIsArchive() const { return otherIsArchive_; }

  // The entry's state (kSame for one the comparison told nothing of); none for a folder entry.
  std::optional<CompareState> StateOf(EntryId id) const;
  // What the State column says of an entry, of a folder, of a row of the other source.
  std::string EntryText(EntryId id) const;
  std::string FolderText(FolderId id) const;
  std::string OtherText(const OtherRow& row) const;
  // The finding that told of the entry, or null when it is the same.
  const Finding* FindingOf(EntryId id) const;
  const Finding& FindingAt(std::uint32_t at) const { return findings_[at]; }
  std::size_t findingCount() const { return findings_.size(); }

  // The rows of the other source's files that `folder` shows; every one when filtering.
  std::vector<const OtherRow*> OtherRows(FolderId folder) const;
  std::vector<const OtherRow*> AllOtherRows() const;
  // Whether a row differs: an entry not the same, a folder with a difference below it.
  bool Differs(Row row) const;

  // Every difference found, counted by state.
  const StateCounts& Overall() const { return below_[kTopFolder]; }

 private:
  FolderId NearestFolder(const std::vector<std::string_view>& levels, std::size_t& depth) const;
  void CountUp(FolderId folder, CompareState state);

  const ArchiveIndex& index_;
  std::string other_;
  bool otherIsArchive_;
  std::vector<Finding> findings_;
  std::unordered_map<EntryId, std::uint32_t> ofEntry_;
  std::vector<OtherRow> otherRows_;
  std::vector<StateCounts> below_;  // a folder's counts of everything below it
};

// "added", "changed", "moved", ...
const char* StateName(CompareState state);
// "3 changed, 1 added": the states that differ, counted, in the order of CompareState; empty
// when nothing does.
std::string SummaryText(const StateCounts& counts);
// 20000 as "20,000".
std::string Grouped(std::uint64_t count);

}  // namespace tamwick::browser

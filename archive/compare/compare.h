// Compares two sources of files, each an archive or a folder, by the paths their files unpack
// to: what the second adds, what it removes, what it changes, what it moves to another name, and
// what cannot be compared. One comparison for every face: `tamwick-cli diff`, the selection of
// `extract --changed-from` and the browser's Compare with.
//
// A stored entry stands at the path extraction writes it to (archive/tgck/entry_name.h), a file of
// a folder at its path below the folder, read through the folder source that follows no link. The
// rules of extraction decide what each path holds:
// - a name the archive repeats holds the bytes of its last entry, as an extraction that replaces
//   every file it meets (`--overwrite=all`) leaves them; the earlier entries are not compared;
// - with `caseInsensitive` (a folder that does not tell letter case apart, as on Windows), paths
//   that differ only in letter case are one path; the first spelling in directory order takes
//   it, and an entry of another spelling is refused, as extraction refuses it there; in a folder
//   the first spelling in byte order of the paths takes it;
// - a name extraction refuses, and an entry whose bytes the archive holds only in part, is told
//   as such and never compared; folder entries and empty folders are not compared.
//
// Files of equal size are read side by side in windows, only as far as their first difference.
// A file that only the first source has and one that only the second has are one moved file when
// their bytes are equal: a hash is taken of those whose size a file on the other side has, and a
// match is confirmed byte for byte. Empty files are never taken for moved.
//
// Memory: every path once, in blocks, and a fixed record per entry; worker threads read separate
// files at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/tgck/entry_selection.h"

namespace tamwick {

enum class CompareState : std::uint8_t {
  kSame,
  kAdded,       // only the second source has the path
  kRemoved,     // only the first has it
  kChanged,     // both, with other bytes
  kMoved,       // the first's file, under another path in the second
  kRefused,     // extraction would refuse the entry (or a folder holds no file there): not compared
  kIncomplete,  // the archive holds the entry's bytes only in part: not compared
  kUnreadable,  // a file could not be read while it was compared
};

// One difference, as the comparison tells it. The views last for the call.
struct CompareDifference {
  CompareState state = CompareState::kSame;
  // The path in the second source (added, changed, moved), in the first (removed), or in the
  // source `side` names; a refused entry's stored name as it is.
  std::string_view name;
  std::string_view oldName;   // moved: the path in the first source
  std::uint64_t oldSize = 0;  // removed, changed, moved: the size in the first source
  std::uint64_t newSize = 0;  // added, changed, moved: the size in the second
  int side = 1;               // refused, incomplete, unreadable: 0 the first source, 1 the second
  std::string reason;         // refused, incomplete, unreadable: why
  // The second source's entry (from 0 in directory order) when it is an archive, else -1.
  std::int32_t entry = -1;
};

struct CompareTotals {
  std::uint64_t same = 0;
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  std::uint64_t changed = 0;
  std::uint64_t moved = 0;
  std::uint64_t refused = 0;
  std::uint64_t incomplete = 0;
  std::uint64_t unreadable = 0;
  // Nothing differs and nothing stood in the way of comparing.
  bool Equal() const {
    return added + removed + changed + moved + refused + incomplete + unreadable == 0;
  }
};

class CompareHost {
 public:
  virtual ~CompareHost() = default;
  // In the order of the paths: those of the second source and the removed ones of the first
  // merged; refused entries last.
  virtual void Difference(const CompareDifference& difference) = 0;
  // Asked often; true ends the comparison, and nothing more is told.
  virtual bool Stop() { return false; }
  // While the files are read: `done` of the second source's `of` paths are compared.
  virtual void Compared(std::uint64_t /*done*/, std::uint64_t /*of*/) {}
};

struct CompareRequest {
  std::string first;   // an archive or a folder
  std::string second;  // the same
  bool caseInsensitive = false;
  // Which entries, by stored name, and which files, by path below the folder, take part; all
  // when null.
  EntrySelection* selection = nullptr;
  int jobs = 1;  // threads that read files at once
};

struct CompareSummary {
  // Why a source cannot be read at all, its path named ("x.rwd: not a TGCK archive"); empty
  // when both could. Nothing is told then.
  std::string unusable;
  bool stopped = false;
  bool firstIsArchive = false;
  bool secondIsArchive = false;
  CompareTotals totals;
};

CompareSummary CompareSources(const CompareRequest& request, CompareHost& host,
                              Disk& disk = HostDisk());

// The entries of the second source that differ from the first: added, changed, moved to it, and
// written in part; what `extract --changed-from` hands to the extraction. Refused entries are
// not picked: extraction would only refuse them again.
class ChangedEntries : public EntrySelection, public CompareHost {
 public:
  void Difference(const CompareDifference& difference) override;
  bool Selects(std::string_view storedName) override;
  bool SelectsEntry(std::int32_t index, std::string_view storedName) override;
  std::size_t count() const { return count_; }

 private:
  std::vector<bool> picked_;
  std::size_t count_ = 0;
};

}  // namespace tamwick

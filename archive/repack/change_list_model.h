// The change list's model of the entry table (change_list_model.cpp), shared by its staging
// (change_list.cpp) and its saving (change_list_save.cpp). Not for use elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/disk/folder_source.h"
#include "archive/repack/change_list.h"
#include "archive/tgck/tgck_format.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick {

inline constexpr std::uint32_t kNewRecord = 0xFFFFFFFFu;

// One entry of the table. Kept small: an archive of a hundred thousand entries holds as many.
struct EntryRow {
  std::int64_t start = 0;             // an original entry's bytes in the archive
  std::uint32_t record = kNewRecord;  // where its record starts in the held directory
  std::uint32_t recordSize = 0;       // as it will be written
  std::uint32_t size = 0;             // as it will be written
  std::int32_t name = -1;             // in names: renamed or new; else the record's own
  std::int32_t source = -1;           // in sources: its bytes come from a file
  bool live = false;
  bool folder = false;  // a new folder entry
};

// A file whose bytes go into the archive: the folder it is in, its path below it, and what it
// was when it was staged.
struct StagedSource {
  std::uint32_t root = 0;
  std::string path;  // '/' between levels
  SourceStat stat;
};

// One undoable step: the rows it changed, before and after.
struct StepEdit {
  std::uint32_t row;
  EntryRow before;
  EntryRow after;
};
// What a step did, which says how its edits are told.
enum class StepKind : std::uint8_t { kAdded, kReplaced, kDeleted, kRenamed };
struct Step {
  std::vector<StepEdit> edits;
  StepKind kind = StepKind::kAdded;
};

class ChangeList::Model {
 public:
  std::string archive;
  std::string header;     // 12 bytes as stored
  std::string trailer;    // 288 bytes as stored
  std::string directory;  // the entry records as stored
  std::int64_t archiveSize = 0;
  std::vector<EntryRow> rows;
  std::vector<std::uint32_t> incomplete;  // rows whose bytes the archive holds only in part
  std::vector<std::string> names;
  std::vector<std::string> roots;
  std::unordered_map<std::string, std::uint32_t> rootIds;
  std::vector<StagedSource> sources;
  std::unique_ptr<TgckReader> reader;
  std::uint64_t shared = 0;  // bytes that entries sharing another's bytes did not add

  std::vector<Step> done;
  std::vector<Step> undone;

  // The path of a staged file, as it was given; the same for people.
  std::string SourceName(const StagedSource& source) const;
  std::string SourcePath(const StagedSource& source) const;
  // One line for each entry the step touched ("added: maps/a.txt (12 bytes, from ...)").
  void LinesOf(const Step& step, const std::function<void(const std::string&)>& visit) const;

  // The stored name of a row, in UTF-8.
  std::string NameOf(const EntryRow& row) const;
  // The row's name as levels joined by '/', without a folder's final '/'; false for a name that
  // unpacks to no file or folder, which is never looked up.
  bool KeyOf(const EntryRow& row, std::string& path, bool& folder) const;

  // Changes a row, keeping the lookups and the size in step.
  void Set(std::uint32_t id, const EntryRow& row);
  std::uint64_t ProjectedSize() const { return projected_; }
  void Project(const EntryRow& row, bool add);

  // The live files whose key is exactly `path`.
  std::vector<std::uint32_t> Exactly(std::string_view path) const;
  // The live rows below the folder `path` (its own folder entry included), exactly spelled.
  std::vector<std::uint32_t> Below(std::string_view path) const;
  // A live file whose key folds as `path` does; -1 when none.
  std::int64_t FileFolding(std::string_view path) const;
  // How many live rows lie below the folder that `path` folds as.
  std::uint32_t Inside(std::string_view path) const;

 private:
  void EnsureIndex() const;
  void Index(std::uint32_t id, const EntryRow& row, int delta) const;

  // Header, entry count and trailer, and every row's bytes and record.
  std::uint64_t projected_ = tgck::kHeaderSize + tgck::kEntryCountSize + tgck::kTrailerSize;
  mutable bool indexed_ = false;
  mutable std::unordered_multimap<std::uint64_t, std::uint32_t> files_;  // folded key's hash
  mutable std::unordered_map<std::string, std::uint32_t> folders_;       // folded folder key
};

// A path below a folder ('/' between levels) split into its levels, and levels joined so.
std::vector<std::string_view> LevelsOf(std::string_view path);
std::string Join(const std::vector<std::string_view>& levels);
// The model's lookups hold paths with letter case folded, files by the hash of that.
std::string Folded(std::string_view path);
std::uint64_t HashOf(std::string_view folded);

}  // namespace tamwick

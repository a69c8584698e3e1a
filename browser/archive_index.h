// What the archive browser shows of one archive: its entries and the folder tree their names
// make, read from the directory once. It keeps a few numbers an entry and no name: a name is
// read again from the directory when it is shown, sorted or matched, so that an archive of
// millions of entries costs a few dozen bytes each.
//
// Folders are made from the stored names split as the engine splits them (both separators, empty
// and "." levels dropped), so the tree is the one an extraction writes. A folder entry ("maps/")
// is its folder; an empty folder is a folder. An entry whose name the engine refuses stands in
// the top folder under its whole stored name, marked with the reason; so does an entry the
// archive does not fully hold, in its own folder.
//
// Plain C++; one thread at a time (names are read through a cache).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/extract/extractor.h"
#include "archive/repack/change_list.h"
#include "archive/tgck/tgck_reader.h"
#include "browser/directory_names.h"

namespace tamwick::browser {

using EntryId = std::uint32_t;   // the entry's place in the directory, from 0
using FolderId = std::uint32_t;  // 0 is the top folder

inline constexpr FolderId kTopFolder = 0;

enum class EntryStatus : std::uint8_t {
  kWhole,     // extracted as it is stored
  kRefused,   // the engine would refuse its name; Reason() says why
  kCutShort,  // the archive holds fewer bytes than the entry claims; Reason() says how many
  kFolder,    // a folder entry: it makes its folder
};

// A row of a list: a folder or an entry, in four bytes, so that a list of two million rows is
// eight megabytes.
class Row {
 public:
  static Row Folder(FolderId id) { return Row(id | kFolderBit); }
  static Row Entry(EntryId id) { return Row(id); }
  bool folder() const { return (value_ & kFolderBit) != 0; }
  std::uint32_t id() const { return value_ & ~kFolderBit; }
  bool operator==(const Row&) const = default;

 private:
  friend class ArchiveIndex;
  static constexpr std::uint32_t kFolderBit = 0x80000000u;
  explicit Row(std::uint32_t value) : value_(value) {}
  std::uint32_t value_;
};

enum class SortKey { kName, kSize, kType, kOffset };

// What the staged changes did to an entry shown from a change list.
enum class EntryChange : std::uint8_t { kNone, kAdded, kRenamed, kReplaced };

struct Totals {
  std::uint64_t entries = 0;  // files (entries that are not folder entries)
  std::uint64_t bytes = 0;    // their stored sizes, as the directory gives them
};

class ArchiveIndex {
 public:
  ArchiveIndex();
  ~ArchiveIndex();
  ArchiveIndex(const ArchiveIndex&) = delete;
  ArchiveIndex& operator=(const ArchiveIndex&) = delete;

  // Reads the archive's directory. kOk also when the directory breaks off after some entries:
  // those are kept and problem() says where it broke. Any other status leaves the index empty,
  // with problem() saying why, in the reader's words.
  OpenStatus Open(const std::string& path, Disk& disk = HostDisk());
  // The archive as it would be saved now: `entries` (a change list's table) in place of its
  // directory. Bytes still the archive's are read from it, staged ones from their files; names
  // are held in memory. The same statuses as Open.
  OpenStatus OpenStaged(const std::string& path, const std::vector<StagedEntry>& entries,
                        Disk& disk = HostDisk());
  bool staged() const { return staged_; }
  // How a staged change touched the entry (kNone also for an index read with Open).
  EntryChange Change(EntryId id) const;
  // A folder's, by what lies below it: kAdded when everything there is new, kRenamed when it
  // came from elsewhere (nothing below keeps its name, some was renamed); else kNone.
  EntryChange FolderChange(FolderId id) const;
  // The file a staged entry's bytes come from; empty when they are the archive's.
  const std::string& SourceOf(EntryId id) const;
  const std::string& path() const { return path_; }
  // Lets go of the archive: nothing is shown, and no handle is held on it.
  void Close();
  const std::string& problem() const { return problem_; }
  std::int64_t archiveSize() const;

  // The whole archive: every entry (folder entries too) and the sum of the stored sizes.
  std::uint32_t entryCount() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::uint64_t totalSize() const { return totalSize_; }

  // One entry.
  std::string StoredName(EntryId id) const;  // UTF-8, as the engine sees it
  std::string ShownName(EntryId id) const;   // its row's name, escaped: the last level, or the
                                             // whole stored name of a refused entry
  std::string ShownPath(EntryId id) const;   // the whole stored name, escaped
  std::string Type(EntryId id) const;        // the extension of its last level, as stored
  std::uint32_t Size(EntryId id) const { return entries_[id].size; }
  std::int32_t Offset(EntryId id) const { return entries_[id].dataStart; }
  HeldBytes Held(EntryId id) const;
  EntryStatus Status(EntryId id) const;
  std::string Reason(EntryId id) const;  // why refused or cut short; empty otherwise
  // The folder whose list shows the entry; for a folder entry, the folder it makes.
  FolderId FolderOf(EntryId id) const { return entries_[id].folder; }

  // Up to `size` bytes of the entry from `offset` on, never past the part the archive holds.
  // Fewer on a read error; `error` then tells it.
  std::string ReadBytes(EntryId id, std::uint64_t offset, std::size_t size,
                        SystemError* error = nullptr) const;

  // The folder tree.
  std::uint32_t folderCount() const { return static_cast<std::uint32_t>(folders_.size()); }
  FolderId Parent(FolderId id) const { return folders_[id].parent; }
  std::string FolderName(FolderId id) const;  // its level, escaped; empty for the top folder
  std::string FolderPath(FolderId id) const;  // levels joined by '/', escaped
  std::string FolderKey(FolderId id) const;   // levels joined by '/', as stored
  // The folder of those levels (joined by '/', as stored); the top folder for an empty path,
  // none when there is no such folder.
  std::optional<FolderId> FolderAt(std::string_view path) const;
  std::span<const FolderId> Subfolders(FolderId id) const;
  std::span<const EntryId> Files(FolderId id) const;  // directory order, folder entries not
  // The folder entry that names this folder, if any (the first of them).
  bool HasFolderEntry(FolderId id) const { return folders_[id].folderEntry >= 0; }
  // The rows a folder shows: its subfolders, then its files, in directory order.
  std::vector<Row> Children(FolderId id) const;

  // Orders rows by `key`, keeping the order they are in among rows the key finds equal. Folders
  // stay before files; they are ordered by name whatever the key. Names compare with letter case
  // folded, then as stored.
  void Sort(std::vector<Row>& rows, SortKey key, bool descending) const;
  // The name a row is shown under.
  std::string ShownName(Row row) const;

  // Every entry of the archive (folder entries left out) whose stored name matches `text`, in
  // directory order: a plain word anywhere in the name; a text with '*', '?' or '[' as a pattern
  // held against the whole name, as tamwick-cli's -i; letter case ignored either way.
  std::vector<EntryId> Filter(std::string_view text) const;

  // Files below the rows (a folder counts everything below it), each counted once.
  Totals TotalsOf(std::span<const Row> rows) const;

  // The entries the rows stand for, for ExtractArchive: a folder means everything below it, its
  // folder entries too, so that its empty folders are made. An entry is picked by its place in
  // the directory and only while its stored name is the one this index read there.
  std::unique_ptr<EntrySelection> Selection(std::span<const Row> rows) const;

 private:
  // 24 bytes an entry.
  struct EntryRecord {
    std::int64_t nameAt;      // archive position of the stored name's first unit
    std::uint32_t size;       // DataSize
    std::int32_t dataStart;   // where its bytes begin, as a signed position
    FolderId folder;          // the folder it is shown in (a folder entry: the folder it makes)
    std::uint16_t nameUnits;  // the stored NameLength
    std::uint8_t verdict;     // the engine's NameVerdict
  };
  struct FolderRecord {
    FolderId parent = 0;
    std::uint32_t nameAt = 0;  // its level in folderNames_
    std::uint32_t nameSize = 0;
    std::uint32_t firstSubfolder = 0;  // in subfolders_
    std::uint32_t subfolderCount = 0;
    std::uint32_t firstFile = 0;  // in files_
    std::uint32_t fileCount = 0;
    std::int32_t folderEntry = -1;
  };
  class Builder;
  class Picked;

  void Clear();
  void AppendName(EntryId id, std::string& out) const;
  void MarkFolders();
  void MarkBelow(FolderId id, std::vector<bool>& picked) const;
  std::string_view FolderLevel(FolderId id) const;
  std::string_view Leaf(EntryId id, std::string& name) const;
  std::string_view SortText(Row row, bool byName, std::string& name, std::string& folded) const;
  void SortByText(std::span<Row> rows, bool byName, bool descending) const;

  std::string path_;
  std::string problem_;
  std::unique_ptr<TgckReader> reader_;
  std::unique_ptr<DirectoryNames> names_;
  std::vector<EntryRecord> entries_;
  std::vector<FolderRecord> folders_;
  std::string folderNames_;           // every folder's level, one after the other
  std::vector<FolderId> subfolders_;  // grouped by parent
  std::vector<EntryId> files_;        // grouped by folder
  std::uint64_t totalSize_ = 0;
  mutable std::vector<std::string_view> levels_;  // scratch of Leaf
  // Staged: the names, one after the other (nameAt is then a place here), each
  // entry's change, and where a staged entry's bytes come from (an index in sources_, else -1).
  bool staged_ = false;
  Disk* disk_ = nullptr;
  std::string stagedNames_;
  std::vector<EntryChange> changes_;
  std::vector<EntryChange> folderChanges_;
  std::vector<std::int32_t> sourceOf_;
  std::vector<std::string> sources_;
};

}  // namespace tamwick::browser

/*
 * Builds an in-memory index of a TGCK archive's directory and answers a browser's questions from
 * it: the folder tree, sorted rows, filters, totals and selections for extraction. Open feeds each
 * directory entry to Builder, which files it under a folder, and Finish then packs the lists of
 * all folders into two flat arrays. OpenStaged does the same from a list of pending changes, whose
 * names it keeps in memory instead of reading them from the archive. Ids are places in vectors, so
 * ids, spans and selections hold only until the index is next opened or closed.
 */
#include "browser/archive_index.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "archive/tgck/entry_name.h"
#include "archive/tgck/entry_pattern.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"

namespace tamwick::browser {
namespace {

// The smallest entry a directory can hold: a name length, no name, six words.
constexpr auto kSmallestEntry = static_cast<std::int64_t>(tgck::RecordSize(0));

// An entry that names a folder is usable, though it is no file, so it does not count as refused.
bool IsRefused(NameVerdict verdict) {
  return verdict != NameVerdict::kOk && verdict != NameVerdict::kFolder;
}

// The extension of a level: after its last dot, when the dot does not start it.
std::string_view ExtensionOf(std::string_view level) {
  // "a.tar.gz" gives "gz", while ".ini" and a level without a dot give nothing.
  const std::size_t dot = level.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return level.substr(dot + 1);
}

}  // namespace

// Reads the directory into the index: each entry's numbers, and a folder for each distinct
// chain of levels. Folders are found by a hash of their parent and level, and most archives,
// stored folder by folder, find them in the chain of the entry before.
class ArchiveIndex::Builder {
 public:
  explicit Builder(ArchiveIndex& index) : index_(index) {
    // It has to be there before any lookup: it takes id 0, the parent of every first level, and
    // that id doubles as the free mark in slots_.
    index_.folders_.emplace_back();  // the top folder
  }

  void Add(const TgckEntry& entry, std::int64_t entryPosition) {
    name_.clear();
    AppendUtf8(entry.name, name_);
    EntryRecord record{};
    // Points past the length field at the name itself, so that AppendName can read it again later;
    // the name is not kept in the index.
    record.nameAt = entryPosition + static_cast<std::int64_t>(tgck::kNameLengthSize);
    record.size = entry.dataSize;
    record.dataStart = entry.dataStart;
    record.nameUnits = static_cast<std::uint16_t>(entry.nameLength);
    Add(name_, record);
  }

  // `name` is the entry's UTF-8 name; `record` has all but its folder and verdict.
  void Add(std::string_view name, EntryRecord record) {
    // levels_ holds views into `name`, so they are good only while this call runs.
    const NameVerdict verdict = SplitEntryName(name, levels_);
    record.verdict = static_cast<std::uint8_t>(verdict);
    const auto id = static_cast<EntryId>(index_.entries_.size());
    if (verdict == NameVerdict::kFolder) {
      record.folder = FolderFor(levels_);
      // The reference is taken after FolderFor, which may add folders and so move the whole
      // vector.
      FolderRecord& folder = index_.folders_[record.folder];
      // When several entries name the same folder, the first one stands for it.
      if (folder.folderEntry < 0) folder.folderEntry = static_cast<std::int32_t>(id);
    } else {
      // The last level of a good name is the file itself, so only those before it are folders. A
      // refused name is not trusted to place the entry, which goes into the top folder.
      record.folder = verdict == NameVerdict::kOk
                          ? FolderFor(std::span(levels_).first(levels_.size() - 1))
                          : kTopFolder;
      ++index_.folders_[record.folder].fileCount;
    }
    index_.totalSize_ += record.size;
    index_.entries_.push_back(record);
  }

  // Lays the folders' subfolders and files out one folder after the other.
  void Finish() {
    auto& folders = index_.folders_;
    std::uint32_t files = 0;
    std::uint32_t subfolders = 0;
    for (FolderRecord& folder : folders) {
      folder.firstFile = files;
      files += std::exchange(folder.fileCount, 0);
      folder.firstSubfolder = subfolders;
      subfolders += std::exchange(folder.subfolderCount, 0);
    }
    index_.files_.resize(files);
    index_.subfolders_.resize(subfolders);
    // Starts at 1 because the top folder is nobody's subfolder. Going through ids in rising order
    // leaves each folder's subfolders in the order they were first met, and the loop below leaves
    // its files in directory order.
    for (FolderId id = 1; id < folders.size(); ++id) {
      FolderRecord& parent = folders[folders[id].parent];
      index_.subfolders_[parent.firstSubfolder + parent.subfolderCount++] = id;
    }
    for (EntryId id = 0; id < index_.entries_.size(); ++id) {
      const EntryRecord& entry = index_.entries_[id];
      if (entry.verdict == static_cast<std::uint8_t>(NameVerdict::kFolder)) continue;
      FolderRecord& folder = folders[entry.folder];
      index_.files_[folder.firstFile + folder.fileCount++] = id;
    }
    folders.shrink_to_fit();
    index_.folderNames_.shrink_to_fit();
  }

 private:
  // Walks the levels down from the top, reusing chain_ as far as it agrees. After "a/b", looking
  // up "a/c" keeps the folder of "a", cuts the chain there and asks Child for "c" alone. A shorter
  // path such as "a" leaves the deeper part in place, which is still a true chain.
  FolderId FolderFor(std::span<const std::string_view> levels) {
    FolderId folder = kTopFolder;
    for (std::size_t depth = 0; depth < levels.size(); ++depth) {
      if (depth < chain_.size() && index_.FolderLevel(chain_[depth]) == levels[depth]) {
        folder = chain_[depth];
        continue;
      }
      chain_.resize(depth);
      folder = Child(folder, levels[depth]);
      chain_.push_back(folder);
    }
    return folder;
  }

  // The parent is part of the hash because a level is unique only below one parent: "x/data" and
  // "y/data" are two folders.
  static std::size_t Hash(FolderId parent, std::string_view level) {
    return std::hash<std::string_view>{}(level) ^ (std::size_t{parent} * 0x9e3779b97f4a7c15ULL);
  }

  // The folder `level` below `parent`, made when it is new.
  FolderId Child(FolderId parent, std::string_view level) {
    // Keeps the table at most half full, so the probe below is sure to meet a free slot and end.
    // It must come before the mask and slot are worked out, since growing changes both. The first
    // call makes 64 slots, and the table doubles when 32 folders exist, the top one included.
    if (2 * (index_.folders_.size() + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = Hash(parent, level) & mask;
    for (; slots_[slot] != kTopFolder; slot = (slot + 1) & mask) {
      const FolderId id = slots_[slot];
      // Different folders can share a slot, so parent and level are both compared in full.
      if (index_.folders_[id].parent == parent && index_.FolderLevel(id) == level) return id;
    }
    const auto id = static_cast<FolderId>(index_.folders_.size());
    FolderRecord folder;
    folder.parent = parent;
    folder.nameAt = static_cast<std::uint32_t>(index_.folderNames_.size());
    folder.nameSize = static_cast<std::uint32_t>(level.size());
    index_.folderNames_ += level;
    index_.folders_.push_back(folder);
    // Goes by index, as the push_back above may have moved the parent's record.
    ++index_.folders_[parent].subfolderCount;
    slots_[slot] = id;
    return id;
  }

  // Sizes are 64 and its doublings, since the mask works only for powers of two. Every folder is
  // placed anew by its hash, without comparing names, because those in the table are already
  // distinct.
  void Grow() {
    std::vector<FolderId> old(std::max<std::size_t>(64, 2 * slots_.size()), kTopFolder);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const FolderId id : old) {
      if (id == kTopFolder) continue;
      std::size_t slot = Hash(index_.folders_[id].parent, index_.FolderLevel(id)) & mask;
      while (slots_[slot] != kTopFolder) slot = (slot + 1) & mask;
      slots_[slot] = id;
    }
  }

  ArchiveIndex& index_;
  std::string name_;
  std::vector<std::string_view> levels_;
  std::vector<FolderId> chain_;  // the folders of the last name looked up, outermost first
  std::vector<FolderId> slots_;  // the hash table; the top folder marks a free slot
};

// Entries picked by their place in the directory, checked against the names read there.
class ArchiveIndex::Picked : public EntrySelection {
 public:
  // Keeps a reference to the index, which must therefore outlive the selection and stay open on
  // the same archive.
  Picked(const ArchiveIndex& index, std::vector<bool> picked)
      : index_(index), picked_(std::move(picked)) {}

  // A name alone never selects: two entries may carry the same name, and only the place tells
  // which one was picked.
  bool Selects(std::string_view) override { return false; }
  bool SelectsEntry(std::int32_t index, std::string_view storedName) override {
    if (index < 0 || static_cast<std::size_t>(index) >= picked_.size()) return false;
    // The mark is tested first, so a name is read from the directory only for picked entries. A
    // name that differs from the one handed in means the place no longer holds the entry the user
    // saw, and it is left alone.
    return picked_[static_cast<std::size_t>(index)] &&
           index_.StoredName(static_cast<EntryId>(index)) == storedName;
  }

 private:
  const ArchiveIndex& index_;
  std::vector<bool> picked_;
};

ArchiveIndex::ArchiveIndex() = default;
ArchiveIndex::~ArchiveIndex() = default;

void ArchiveIndex::Clear() {
  staged_ = false;
  stagedNames_ = {};
  changes_ = {};
  folderChanges_ = {};
  sourceOf_ = {};
  sources_ = {};
  problem_.clear();
  // names_ was built on the file that reader_ owns, so it goes first.
  names_.reset();
  reader_.reset();
  entries_ = {};
  folders_ = {};
  folderNames_ = {};
  subfolders_ = {};
  files_ = {};
  totalSize_ = 0;
}

void ArchiveIndex::Close() {
  Clear();
  path_.clear();
}

OpenStatus ArchiveIndex::Open(const std::string& path, Disk& disk) {
  Clear();
  path_ = path;
  auto reader = std::make_unique<TgckReader>();
  const OpenStatus status = reader->Open(path, disk);
  if (status != OpenStatus::kOk) {
    problem_ = reader->problem();
    return status;
  }
  Builder builder(*this);
  TgckEntry entry;
  while (reader->Next(entry)) {
    // Room for all entries at once, so that two million never stand in memory twice while the
    // list grows; the count is the archive's word, so no more than the rest of the file can hold.
    if (entries_.empty()) {
      // With 2600 bytes left and 26 for the smallest entry, room is 100, so a directory that
      // claims a million entries reserves 101.
      const std::int64_t room = (reader->fileSize() - reader->entryPosition()) / kSmallestEntry;
      entries_.reserve(
          static_cast<std::size_t>(std::min<std::int64_t>(reader->entryCount(), room + 1)));
    }
    builder.Add(entry, reader->entryPosition());
  }
  // Next also ends the loop when it has a problem to report, so the text is kept although the
  // status is kOk: the entries read up to then remain and can be browsed.
  problem_ = reader->problem();
  builder.Finish();
  reader_ = std::move(reader);
  names_ = std::make_unique<DirectoryNames>(reader_->file());
  return OpenStatus::kOk;
}

// An entry can carry several marks, and the first that applies here wins: one both replaced and
// renamed shows as replaced.
static EntryChange ChangeOf(const StagedEntry& entry) {
  if (entry.added) return EntryChange::kAdded;
  if (entry.replaced) return EntryChange::kReplaced;
  return entry.renamed ? EntryChange::kRenamed : EntryChange::kNone;
}

OpenStatus ArchiveIndex::OpenStaged(const std::string& path,
                                    const std::vector<StagedEntry>& entries, Disk& disk) {
  Clear();
  path_ = path;
  auto reader = std::make_unique<TgckReader>();
  const OpenStatus status = reader->Open(path, disk);
  if (status != OpenStatus::kOk) {
    problem_ = reader->problem();
    return status;
  }
  staged_ = true;
  // Kept because ReadBytes opens source files through it later, so the disk must outlive the
  // staged index.
  disk_ = &disk;
  entries_.reserve(entries.size());
  changes_.reserve(entries.size());
  sourceOf_.reserve(entries.size());
  Builder builder(*this);
  for (const StagedEntry& entry : entries) {
    EntryRecord record{};
    record.nameAt = static_cast<std::int64_t>(stagedNames_.size());
    record.size = static_cast<std::uint32_t>(entry.size);
    // A negative start is stored as 0; Held does not use the start of an entry that has a source.
    record.dataStart = static_cast<std::int32_t>(std::max<std::int64_t>(entry.start, 0));
    stagedNames_ += entry.name;
    changes_.push_back(ChangeOf(entry));
    // Takes the place the source gets in sources_, so it must run before the push. changes_,
    // sourceOf_ and entries_ grow in step, and one EntryId serves all three.
    sourceOf_.push_back(entry.source.empty() ? -1 : static_cast<std::int32_t>(sources_.size()));
    if (!entry.source.empty()) sources_.push_back(entry.source);
    builder.Add(entry.name, record);
  }
  builder.Finish();
  reader_ = std::move(reader);
  MarkFolders();
  return OpenStatus::kOk;
}

// Each entry counts for its folder and every folder above it.
void ArchiveIndex::MarkFolders() {
  // What the entries at any depth below a folder are; a replaced entry counts as kept, since its
  // name was there before.
  struct Below {
    bool kept = false, renamed = false, added = false;
  };
  std::vector<Below> below(folders_.size());
  for (EntryId id = 0; id < entries_.size(); ++id) {
    const EntryChange change = changes_[id];
    for (FolderId folder = entries_[id].folder;; folder = folders_[folder].parent) {
      Below& b = below[folder];
      b.added |= change == EntryChange::kAdded;
      b.renamed |= change == EntryChange::kRenamed;
      b.kept |= change == EntryChange::kNone || change == EntryChange::kReplaced;
      if (folder == kTopFolder) break;
    }
  }
  folderChanges_.resize(folders_.size(), EntryChange::kNone);
  for (FolderId id = 1; id < folders_.size(); ++id) {
    // One kept entry anywhere below leaves the folder unmarked. Without one, a single renamed
    // entry makes the folder renamed even if the others were added, and it shows as added only
    // when all of them were.
    if (below[id].kept) continue;
    if (below[id].renamed) {
      folderChanges_[id] = EntryChange::kRenamed;
    } else if (below[id].added) {
      folderChanges_[id] = EntryChange::kAdded;
    }
  }
}

EntryChange ArchiveIndex::FolderChange(FolderId id) const {
  return staged_ ? folderChanges_[id] : EntryChange::kNone;
}

EntryChange ArchiveIndex::Change(EntryId id) const {
  return staged_ ? changes_[id] : EntryChange::kNone;
}

// Returns an empty string for an entry whose bytes are in the archive; callers use that to tell
// the two cases apart.
const std::string& ArchiveIndex::SourceOf(EntryId id) const {
  static const std::string kNone;
  if (!staged_ || sourceOf_[id] < 0) return kNone;
  return sources_[static_cast<std::size_t>(sourceOf_[id])];
}

// Appends without clearing, so callers that reuse a buffer empty it first. Unless the index is
// staged, each call goes through names_ to the archive, which makes reading in id order
// worthwhile.
void ArchiveIndex::AppendName(EntryId id, std::string& out) const {
  const EntryRecord& entry = entries_[id];
  if (staged_) {
    // Names lie one after the other: each ends where the next begins.
    const auto end = id + 1 < entries_.size() ? entries_[id + 1].nameAt
                                              : static_cast<std::int64_t>(stagedNames_.size());
    out.append(stagedNames_, static_cast<std::size_t>(entry.nameAt),
               static_cast<std::size_t>(end - entry.nameAt));
  } else {
    names_->Append(entry.nameAt, entry.nameUnits, out);
  }
}

std::int64_t ArchiveIndex::archiveSize() const {
  return reader_ ? reader_->fileSize() : 0;
}

std::string ArchiveIndex::StoredName(EntryId id) const {
  std::string name;
  AppendName(id, name);
  return name;
}

// The level a row of the entry shows: its last, or its whole name when the name is refused.
// `name` holds the stored name, which the view looks into.
std::string_view ArchiveIndex::Leaf(EntryId id, std::string& name) const {
  name.clear();
  AppendName(id, name);
  if (IsRefused(static_cast<NameVerdict>(entries_[id].verdict))) return name;
  // levels_ is scratch space shared by every call, even though the method is const, so two threads
  // must not ask one index for names at once.
  SplitEntryName(name, levels_);
  return levels_.empty() ? std::string_view(name) : levels_.back();
}

std::string ArchiveIndex::ShownName(EntryId id) const {
  std::string name;
  return DisplayText(Leaf(id, name));
}

std::string ArchiveIndex::ShownPath(EntryId id) const {
  return DisplayText(StoredName(id));
}

std::string ArchiveIndex::Type(EntryId id) const {
  if (Status(id) == EntryStatus::kFolder) return {};
  std::string name;
  return DisplayText(ExtensionOf(Leaf(id, name)));
}

HeldBytes ArchiveIndex::Held(EntryId id) const {
  // The bytes of a staged file start at 0 in its source and are taken to be all there at the
  // staged size.
  if (!SourceOf(id).empty()) return {0, entries_[id].size, entries_[id].size};
  TgckEntry entry;
  entry.dataSize = entries_[id].size;
  entry.dataStart = entries_[id].dataStart;
  return HeldPart(entry, archiveSize());
}

EntryStatus ArchiveIndex::Status(EntryId id) const {
  const auto verdict = static_cast<NameVerdict>(entries_[id].verdict);
  if (verdict == NameVerdict::kFolder) return EntryStatus::kFolder;
  // Comes before the check for missing bytes, so an entry that is both refused and cut short shows
  // as refused.
  if (IsRefused(verdict)) return EntryStatus::kRefused;
  return Held(id).Complete() ? EntryStatus::kWhole : EntryStatus::kCutShort;
}

std::string ArchiveIndex::Reason(EntryId id) const {
  switch (Status(id)) {
    case EntryStatus::kRefused:
      return RefusalReason(static_cast<NameVerdict>(entries_[id].verdict));
    case EntryStatus::kCutShort:
      return MissingBytes(Held(id));
    case EntryStatus::kWhole:
    case EntryStatus::kFolder:
      break;
  }
  return {};
}

// Returns what is there of the wanted range, which may be less than `size` or nothing. An offset
// at or past the held bytes gives an empty string and leaves *error as it was.
std::string ArchiveIndex::ReadBytes(EntryId id, std::uint64_t offset, std::size_t size,
                                    SystemError* error) const {
  const HeldBytes held = Held(id);
  std::string bytes;
  if (offset >= held.held) return bytes;
  // The test above keeps this subtraction from wrapping. With 100 bytes held, offset 90 and size
  // 64, ten bytes are asked for.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, held.held - offset)));
  if (const std::string& source = SourceOf(id); !source.empty()) {
    Disk::OpenedArchive file = disk_->OpenArchive(source);
    if (!file.file) {
      if (error != nullptr) *error = file.error;
      return {};
    }
    const ArchiveFile::ReadResult got =
        file.file->ReadAt(static_cast<std::int64_t>(offset), bytes.data(), bytes.size());
    // Cuts off the part of the buffer the read did not fill.
    bytes.resize(got.got);
    if (error != nullptr) *error = got.error;
    return bytes;
  }
  const ArchiveFile::ReadResult got = reader_->file().ReadAt(
      held.start + static_cast<std::int64_t>(offset), bytes.data(), bytes.size());
  bytes.resize(got.got);
  if (error != nullptr) *error = got.error;
  return bytes;
}

std::string_view ArchiveIndex::FolderLevel(FolderId id) const {
  return std::string_view(folderNames_).substr(folders_[id].nameAt, folders_[id].nameSize);
}

std::string ArchiveIndex::FolderName(FolderId id) const {
  return DisplayText(FolderLevel(id));
}

std::string ArchiveIndex::FolderPath(FolderId id) const {
  return DisplayText(FolderKey(id));
}

// The levels as stored, joined with '/', in the form FolderAt takes; FolderPath gives the text for
// display. The walk to the top meets the innermost level first, hence the reversed loop.
std::string ArchiveIndex::FolderKey(FolderId id) const {
  std::vector<std::string_view> levels;
  for (; id != kTopFolder; id = folders_[id].parent) levels.push_back(FolderLevel(id));
  std::string path;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (!path.empty()) path += '/';
    path += *level;
  }
  return path;
}

// Follows one level at a time by exact, case-sensitive comparison. An empty path is the top
// folder, and one slash at the end makes no difference. When the index is not open there is no top
// folder either, and nothing is found.
std::optional<FolderId> ArchiveIndex::FolderAt(std::string_view path) const {
  if (folders_.empty()) return std::nullopt;
  FolderId folder = kTopFolder;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view level = path.substr(0, slash);
    const auto subs = Subfolders(folder);
    const auto found = std::find_if(subs.begin(), subs.end(),
                                    [&](FolderId sub) { return FolderLevel(sub) == level; });
    if (found == subs.end()) return std::nullopt;
    folder = *found;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return folder;
}

// The id must be a folder of the open index; after a failed Open not even the top folder exists.
std::span<const FolderId> ArchiveIndex::Subfolders(FolderId id) const {
  return std::span(subfolders_).subspan(folders_[id].firstSubfolder, folders_[id].subfolderCount);
}

std::span<const EntryId> ArchiveIndex::Files(FolderId id) const {
  return std::span(files_).subspan(folders_[id].firstFile, folders_[id].fileCount);
}

std::vector<Row> ArchiveIndex::Children(FolderId id) const {
  std::vector<Row> rows;
  rows.reserve(folders_[id].subfolderCount + folders_[id].fileCount);
  for (const FolderId folder : Subfolders(id)) rows.push_back(Row::Folder(folder));
  for (const EntryId entry : Files(id)) rows.push_back(Row::Entry(entry));
  return rows;
}

std::string ArchiveIndex::ShownName(Row row) const {
  return row.folder() ? FolderName(row.id()) : ShownName(row.id());
}

namespace {

// Names longer than this are told apart by the first bytes of their keys, then read again.
constexpr std::size_t kKeyLimit = 256;

// The sort keys of many rows, each ended by a zero byte (no stored name holds one), in blocks
// that never grow by doubling, so that two million keys cost little more than their bytes.
class KeyText {
 public:
  std::uint32_t Add(std::string_view key) {
    key = key.substr(0, kKeyLimit);
    // A key never crosses from one block to the next; what is left of a full block stays unused.
    if (used_ + key.size() + 1 > kBlock) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::copy(key.begin(), key.end(), at);
    at[key.size()] = '\0';
    // Block and offset in one number: offset 10 in the second block is 1048576 + 10 = 1048586,
    // which At divides back into block 1 and offset 10. The 32 bits reach 4096 blocks.
    const auto place = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + used_);
    used_ += key.size() + 1;
    return place;
  }
  std::string_view At(std::uint32_t place) const {
    return blocks_[place / kBlock].get() + place % kBlock;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  // Starts as if a block were full, so the first Add makes one.
  std::size_t used_ = kBlock;
};

// A row's key in KeyText and where the row stood.
struct Keyed {
  std::uint32_t at;
  std::uint32_t place;
};

}  // namespace

// The text a row is ordered by: its name, or the extension of it, letter case folded.
std::string_view ArchiveIndex::SortText(Row row, bool byName, std::string& name,
                                        std::string& folded) const {
  // The result is a view into `folded`, so two texts compared with each other need a pair of
  // buffers each.
  std::string_view level = row.folder() ? FolderLevel(row.id()) : Leaf(row.id(), name);
  if (!byName) level = ExtensionOf(level);
  folded.clear();
  AppendCaseFolded(level, folded);
  return folded;
}

// Orders rows by their names (or extensions), keeping the order of rows that tie. Every key is
// made before any is compared, the names read in directory order.
void ArchiveIndex::SortByText(std::span<Row> rows, bool byName, bool descending) const {
  std::vector<Keyed> keyed(rows.size());
  for (std::uint32_t i = 0; i < rows.size(); ++i) keyed[i].place = i;
  // Ids follow the directory, so this order spares the archive file jumping back and forth while
  // the keys are made.
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    return rows[a.place].id() < rows[b.place].id();
  });
  KeyText keys;
  std::string name, folded, otherName, otherFolded;
  for (Keyed& k : keyed) k.at = keys.Add(SortText(rows[k.place], byName, name, folded));

  // Keys that tie at their limit, or names alike but for letter case, are read again: few are.
  auto fullOrder = [&](Row a, Row b) {
    int order =
        SortText(a, byName, name, folded).compare(SortText(b, byName, otherName, otherFolded));
    if (order == 0 && byName) {
      // "README.TXT" and "Readme.txt" fold to the same key; their stored bytes then decide, and
      // the capitals come first.
      const std::string_view rawA = a.folder() ? FolderLevel(a.id()) : Leaf(a.id(), name);
      const std::string_view rawB = b.folder() ? FolderLevel(b.id()) : Leaf(b.id(), otherName);
      order = rawA.compare(rawB);
    }
    return order;
  };
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const std::string_view keyA = keys.At(a.at);
    int order = keyA.compare(keys.At(b.at));
    // Equal extensions shorter than the limit are a true tie and need no second look. At the limit
    // the rest was cut off and may still differ.
    if (order == 0 && (byName || keyA.size() == kKeyLimit)) {
      order = fullOrder(rows[a.place], rows[b.place]);
    }
    if (order != 0) return descending ? order > 0 : order < 0;
    // Not reversed for a descending sort, so rows that tie keep their earlier order either way.
    return a.place < b.place;
  });
  // The rows in their new order, through the keys' room: no second list of two million rows.
  for (Keyed& k : keyed) k.at = rows[k.place].value_;
  // Runs only after the loop above has saved every row in `at`, in place of its key; writing rows
  // while still collecting them would overwrite some not yet moved.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = Row(keyed[i].at);
}

void ArchiveIndex::Sort(std::vector<Row>& rows, SortKey key, bool descending) const {
  // Folders stay ahead of files whatever the key. The partition is stable so that the order of
  // tied rows survives it.
  const auto filesStart =
      std::stable_partition(rows.begin(), rows.end(), [](Row row) { return row.folder(); });
  const std::span<Row> folders(rows.begin(), filesStart);
  const std::span<Row> files(filesStart, rows.end());
  auto byNumber = [&](auto number) {
    std::stable_sort(files.begin(), files.end(), [&](Row a, Row b) {
      // Descending swaps the operands instead of negating the result, which would call equal
      // numbers less than each other and break the sort.
      return descending ? number(b.id()) < number(a.id()) : number(a.id()) < number(b.id());
    });
  };

  // Folders have no type, size or offset to sort by, so they go by name, and in reverse only when
  // the names themselves are asked for in reverse.
  SortByText(folders, true, key == SortKey::kName && descending);
  switch (key) {
    case SortKey::kName:
      SortByText(files, true, descending);
      break;
    case SortKey::kType:
      SortByText(files, false, descending);
      break;
    case SortKey::kSize:
      byNumber([&](EntryId id) { return entries_[id].size; });
      break;
    case SortKey::kOffset:
      byNumber([&](EntryId id) { return entries_[id].dataStart; });
      break;
  }
}

std::vector<EntryId> ArchiveIndex::Filter(std::string_view text) const {
  // Plain text is looked for anywhere in the stored name: "7.dat" becomes "*7.dat*". Text with a
  // wildcard in it is used as it stands.
  const bool pattern = text.find_first_of("*?[") != std::string_view::npos;
  // A selection keeps one buffer for the folded names, where a pattern alone makes one a name.
  PatternSelection matcher({pattern ? std::string(text) : "*" + std::string(text) + "*"}, {});
  std::vector<EntryId> found;
  std::string name;
  for (EntryId id = 0; id < entries_.size(); ++id) {
    if (entries_[id].verdict == static_cast<std::uint8_t>(NameVerdict::kFolder)) continue;
    name.clear();
    AppendName(id, name);
    if (matcher.Selects(name)) found.push_back(id);
  }
  return found;
}

// Marks all entries below a folder, its own entry included, with a list of pending folders instead
// of recursion, so deep nesting costs no stack. `picked` needs one place for each entry.
void ArchiveIndex::MarkBelow(FolderId id, std::vector<bool>& picked) const {
  std::vector<FolderId> pending{id};
  while (!pending.empty()) {
    const FolderId folder = pending.back();
    pending.pop_back();
    if (folders_[folder].folderEntry >= 0) {
      picked[static_cast<std::size_t>(folders_[folder].folderEntry)] = true;
    }
    for (const EntryId entry : Files(folder)) picked[entry] = true;
    for (const FolderId sub : Subfolders(folder)) pending.push_back(sub);
  }
}

Totals ArchiveIndex::TotalsOf(std::span<const Row> rows) const {
  // Marks instead of adding up directly, so that a file chosen both by its own row and through its
  // folder counts once.
  std::vector<bool> picked(entries_.size());
  for (const Row row : rows) {
    if (row.folder()) {
      MarkBelow(row.id(), picked);
    } else {
      picked[row.id()] = true;
    }
  }
  Totals totals;
  for (EntryId id = 0; id < entries_.size(); ++id) {
    if (!picked[id] || Status(id) == EntryStatus::kFolder) continue;
    ++totals.entries;
    // Adds the size the directory states, also for entries that are refused or cut short.
    totals.bytes += entries_[id].size;
  }
  return totals;
}

// The selection refers back to this index for names, so the index must stay open until the
// extraction is over.
std::unique_ptr<EntrySelection> ArchiveIndex::Selection(std::span<const Row> rows) const {
  std::vector<bool> picked(entries_.size());
  for (const Row row : rows) {
    if (row.folder()) {
      MarkBelow(row.id(), picked);
    } else {
      picked[row.id()] = true;
    }
  }
  return std::make_unique<Picked>(*this, std::move(picked));
}

}  // namespace tamwick::browser

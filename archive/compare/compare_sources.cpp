// The two sources of a comparison: an archive's directory or a folder's walk read into items,
// and the readers of their files' bytes.
#include <algorithm>
#include <cstring>
#include <span>

#include "archive/compare/compare_p.h"
#include "archive/disk/folder_source.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/tgck_reader.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::compare {
namespace {

// Block size in bytes, 1,048,576; NameBlocks::Add takes a larger block only for a path that would
// not fit in one.
constexpr std::size_t kNameBlock = 1 << 20;

// The qualified call is needed: a plain JoinLevels would find this two-argument function, which
// hides the outer one. Both helpers fix the separator to '/', so that paths of archives and of
// folders compare alike.
void JoinLevels(std::span<const std::string_view> levels, std::string& out) {
  tamwick::JoinLevels(levels, '/', out);
}

void SplitPath(std::string_view path, std::vector<std::string_view>& levels) {
  SplitLevels(path, '/', levels);
}

// Paths are held as the key they are matched by and, where letter case is not told apart, the
// spelling shown.
class Keys {
 public:
  explicit Keys(bool caseInsensitive) : caseInsensitive_(caseInsensitive) {}

  // With folding, "Docs/A.txt" is stored as "docs/a.txtDocs/A.txt", both lengths 10: key() views
  // the first half, shown() the second. Without it shownLength stays 0 and shown() falls back on
  // the key. The path must not exceed kLongestPath, as the casts to 16 bits check nothing.
  void Name(Side& side, Item& item, std::string_view path) {
    if (!caseInsensitive_) {
      item.name = side.names.Add(path, {});
      item.keyLength = static_cast<std::uint16_t>(path.size());
      return;
    }
    folded_.clear();
    AppendCaseFolded(path, folded_);
    // keyLength has 16 bits: a folded key of 65536 bytes would be recorded as 0.
    folded_.resize(std::min(folded_.size(), kLongestPath));
    item.name = side.names.Add(folded_, path);
    item.keyLength = static_cast<std::uint16_t>(folded_.size());
    item.shownLength = static_cast<std::uint16_t>(path.size());
  }
  // A refused entry's stored name is shown as it is and matched with nothing.
  void Plain(Side& side, Item& item, std::string_view name) {
    // Cut before the cast: a name of 70000 bytes keeps its first 65535, where the bare cast would
    // record 4464.
    const std::string_view kept = name.substr(0, kLongestPath);
    item.name = side.names.Add(kept, {});
    item.keyLength = static_cast<std::uint16_t>(kept.size());
  }

 private:
  bool caseInsensitive_;
  std::string folded_;
};

std::string LoadArchive(const std::string& path, Keys& keys, EntrySelection* selection, Disk& disk,
                        Side& side) {
  TgckReader reader;
  const OpenStatus status = reader.Open(path, disk);
  if (status != OpenStatus::kOk) return UnusableReason(status, reader.problem());
  TgckEntry entry;
  std::string name;
  std::string joined;
  std::vector<std::string_view> levels;
  while (reader.NextSelected(entry, name, selection)) {
    const NameVerdict verdict = SplitEntryName(name, levels);
    if (verdict == NameVerdict::kFolder) continue;
    Item item;
    // The reader's own count, not the position in `side.items`: folder entries are skipped above
    // and get no item.
    item.entry = reader.index() - 1;
    item.size = entry.dataSize;
    if (verdict != NameVerdict::kOk) {
      item.kind = ItemKind::kRefused;
      item.reason = static_cast<std::uint8_t>(verdict);
      keys.Plain(side, item, name);
    } else {
      const HeldBytes held = HeldPart(entry, reader.fileSize());
      item.start = held.start;
      if (!held.Complete()) {
        item.kind = ItemKind::kIncomplete;
        // `size` still tells the full size the directory gives, so both numbers are at hand.
        item.hash = held.held;
      }
      JoinLevels(levels, joined);
      keys.Name(side, item, joined);
    }
    side.items.push_back(item);
  }
  // The loop ends alike at the end of the directory and at damage in it; only the problem text
  // tells them apart. Items read before the damage stay in `side`.
  if (!reader.problem().empty()) return UnusableReason(OpenStatus::kMalformed, reader.problem());
  return "";
}

ItemKind KindOf(SourceItem::Kind kind) {
  switch (kind) {
    case SourceItem::Kind::kLink:
      return ItemKind::kLink;
    case SourceItem::Kind::kSpecial:
      return ItemKind::kSpecial;
    case SourceItem::Kind::kFailed:
      return ItemKind::kFailed;
    default:
      return ItemKind::kFile;
  }
}

// A name that could not be looked at does not end the walk: it becomes an item of its own kind,
// with the error in `start`. Empty folders are dropped first, as KindOf would turn them into
// files.
void LoadFolder(SourceFolder& folder, Keys& keys, EntrySelection* selection, Side& side) {
  folder.Walk([&](const SourceItem& found) {
    if (found.kind == SourceItem::Kind::kEmptyFolder) return;
    if (selection != nullptr && !selection->Selects(found.path)) return;
    Item item;
    item.kind = KindOf(found.kind);
    item.size = found.size;
    item.start = found.error;
    // Checked before Keys::Name, which would wrap the length. Other kinds need no check, since
    // Plain cuts what it is given.
    if (item.kind == ItemKind::kFile && found.path.size() > kLongestPath) {
      item.kind = ItemKind::kTooLong;
    }
    if (item.kind == ItemKind::kFile) {
      keys.Name(side, item, found.path);
    } else {
      keys.Plain(side, item, found.path);
    }
    side.items.push_back(item);
  });
}

// One open archive serves every item: Open only sets the position and the bytes left, without
// touching the disk. That state belongs to the reader, so threads cannot share one.
class ArchiveReader : public SideReader {
 public:
  explicit ArchiveReader(std::unique_ptr<ArchiveFile> file) : file_(std::move(file)) {}

  SystemError Open(const Item& item) override {
    pos_ = item.start;
    left_ = item.size;
    return 0;
  }
  ArchiveFile::ReadResult Read(void* dst, std::size_t size) override {
    // Keeps a read inside its entry: 10 bytes read through a buffer of 4 are asked for as 4, 4 and
    // 2. The minimum is taken in 64 bits, so that a large `left_` is not cut where size_t is
    // narrower.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    const ArchiveFile::ReadResult read = file_->ReadAt(pos_, dst, n);
    pos_ += static_cast<std::int64_t>(read.got);
    left_ -= read.got;
    return read;
  }

 private:
  std::unique_ptr<ArchiveFile> file_;
  std::int64_t pos_ = 0;
  std::uint64_t left_ = 0;
};

class FolderReader : public SideReader {
 public:
  explicit FolderReader(std::unique_ptr<SourceFolder> folder) : folder_(std::move(folder)) {}

  SystemError Open(const Item& item) override {
    // The spelling shown, not the folded key, which may name no file where letter case counts.
    SplitPath(item.shown(), levels_);
    SourceOpen open = folder_->Open(levels_);
    file_ = std::move(open.file);
    if (open.kind == SourceOpen::Kind::kFile) return 0;
    // kGone is not 0, so a link or folder now under the name, or a failure without a number, is
    // never taken for an open file. Read may follow only a result of 0, as it uses `file_`
    // unchecked.
    return open.kind == SourceOpen::Kind::kFailed && open.error != 0 ? open.error : kGone;
  }
  ArchiveFile::ReadResult Read(void* dst, std::size_t size) override {
    return file_->Read(dst, size);
  }

 private:
  std::unique_ptr<SourceFolder> folder_;
  std::unique_ptr<SourceFile> file_;
  std::vector<std::string_view> levels_;
};

}  // namespace

const char* NameBlocks::Add(std::string_view key, std::string_view shown) {
  const std::size_t need = key.size() + shown.size();
  // The test for no blocks matters when both views are empty: 0 + 0 > 0 is false, and back() would
  // be called on an empty vector. A path is never split; what is left of the old block stays
  // unused.
  if (blocks_.empty() || used_ + need > size_) {
    size_ = std::max(kNameBlock, need);
    blocks_.push_back(std::make_unique<char[]>(size_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  // An empty view may hold no pointer at all, which memcpy must never be handed.
  if (!key.empty()) std::memcpy(at, key.data(), key.size());
  if (!shown.empty()) std::memcpy(at + key.size(), shown.data(), shown.size());
  used_ += need;
  return at;
}

// The path is tried as a folder first, and as an archive only when it proves to be something else;
// any other failure to open it ends here with the system's words.
std::string LoadSide(const std::string& path, bool caseInsensitive, EntrySelection* selection,
                     Disk& disk, Side& side) {
  side.path = path;
  Keys keys(caseInsensitive);
  OpenedSource opened = OpenSourceFolder(path);
  std::string problem;
  if (opened.folder) {
    LoadFolder(*opened.folder, keys, selection, side);
  } else if (opened.notFolder) {
    side.archive = true;
    problem = LoadArchive(path, keys, selection, disk, side);
  } else {
    problem = "cannot open: " + SystemErrorText(opened.error);
  }
  return problem.empty() ? problem : DisplayText(path) + ": " + problem;
}

// Opens the source anew on each call, so every reader has its own handle and position. Which kind
// it opens rests on `side.archive`, so LoadSide must have run on this side before.
std::unique_ptr<SideReader> ReaderOf(const Side& side, Disk& disk) {
  if (side.archive) {
    Disk::OpenedArchive opened = disk.OpenArchive(side.path);
    if (!opened.file) return nullptr;
    return std::make_unique<ArchiveReader>(std::move(opened.file));
  }
  OpenedSource opened = OpenSourceFolder(side.path);
  if (!opened.folder) return nullptr;
  return std::make_unique<FolderReader>(std::move(opened.folder));
}

}  // namespace tamwick::compare

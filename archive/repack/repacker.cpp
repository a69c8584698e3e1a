#include "archive/repack/repacker.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/disk/folder_source.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "archive/tgck/tgck_reader.h"
#include "archive/tgck/tgck_writer.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/paths.h"
#include "sysutils/plural.h"

namespace tamwick {
namespace {

constexpr std::size_t kWindow = 1 << 20;
constexpr std::size_t kCompareChunk = 256 << 10;
// No byte of the new archive may lie past what a signed 32-bit position reaches.
constexpr std::uint64_t kLongestArchive = tgck::kMaxPosition;

using tgck::Le16;
using tgck::Le32;

// A path below the folder ('/' between levels) split into its levels.
void SplitPath(std::string_view path, std::vector<std::string_view>& levels) {
  SplitLevels(path, '/', levels);
}

void JoinLevels(std::span<const std::string_view> levels, std::string& out) {
  tamwick::JoinLevels(levels, '/', out);
}

std::uint64_t FoldedHash(std::string_view path) {
  std::string folded;
  AppendCaseFolded(path, folded);
  return std::hash<std::string>{}(folded);
}

// Why a read failed: the system's reason, or an end that came early.
std::string ReadProblem(SystemError error) {
  return error != 0 ? SystemErrorText(error) : std::string("it ended early");
}

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The original archive read through a window of a megabyte, so that the stored files of a run
// of small entries cost a read every megabyte.
class ArchiveWindow {
 public:
  explicit ArchiveWindow(ArchiveFile& file) : file_(file), bytes_(kWindow) {}

  // `size` (at most a window) bytes at `pos`; null when they cannot be read, `error` says why.
  const char* At(std::int64_t pos, std::size_t size, SystemError& error) {
    if (pos < start_ ||
        pos + static_cast<std::int64_t>(size) > start_ + static_cast<std::int64_t>(length_)) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(kWindow, std::max<std::int64_t>(file_.Size() - pos, 0)));
      const ArchiveFile::ReadResult read = file_.ReadAt(pos, bytes_.data(), want);
      start_ = pos;
      length_ = read.got;
      if (length_ < size) {
        error = read.error;  // 0: the archive ended early
        length_ = 0;
        return nullptr;
      }
    }
    return bytes_.data() + (pos - start_);
  }

 private:
  ArchiveFile& file_;
  std::vector<char> bytes_;
  std::int64_t start_ = 0;
  std::size_t length_ = 0;
};

enum class Fate : std::uint8_t { kUnchanged, kChanged, kKept, kCarried };

// One entry of the original, as it goes into the new archive.
struct Planned {
  std::uint32_t record = 0;  // where its record starts in the directory held
  std::uint32_t recordSize = 0;
  std::int64_t start = 0;  // its stored bytes in the original
  std::uint32_t storedSize = 0;
  std::uint32_t offset = 0;  // in the new archive
  std::uint64_t size = 0;
  Fate fate = Fate::kCarried;
  bool emits = false;  // its bytes are written at `offset`; otherwise they are another's
  SourceStat stat;     // kChanged: the file, as it was when it was looked at
};

// A file of the folder that becomes a new entry.
struct Added {
  std::string path;  // below the folder, '/' between levels; "name/" for an empty folder
  std::u16string name;
  SourceStat stat;
  std::uint32_t offset = 0;
  bool folder = false;
};

struct Walked {
  std::string path;
  FileIdentity identity;
  bool folder = false;  // an empty folder
};

struct IdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return std::hash<std::uint64_t>{}(id.file * 0x9E3779B97F4A7C15ull ^ id.volume);
  }
};

class Repacker {
 public:
  Repacker(RepackHost& host, Disk& disk) : host_(host), disk_(disk) {}

  RepackSummary Repack(const RepackRequest& request);
  RepackSummary Create(const RepackRequest& request);

 private:
  bool OpenOriginal();
  bool ReadDirectory();
  void PlanEntry(const TgckEntry& entry, std::int32_t index);
  void PlanFile(const TgckEntry& entry, std::int32_t index, const HeldBytes& held, SourceOpen& open,
                Planned& planned);
  bool Same(SourceFile& file, std::int64_t start, std::uint64_t size);
  void RepatchOwner(std::int32_t owner, const HeldBytes& held, SourceOpen& open);
  void KeepOnlyChanged();
  void Take(const RepackRequest& request);
  bool OpenFolder();
  void WalkFolder();
  bool Keeps(const SourceItem& item);
  bool ManyNames(std::string_view path, std::uint64_t names);
  void PlanExtras();
  bool AddFile(const Walked& walked);
  void NoteNormalised();
  bool LayOut();
  bool TooFar(const std::string& what);
  bool CheckOutput();
  bool Exists();
  bool Write();
  bool WriteData(TgckWriter& writer);
  bool WriteDirectory(TgckWriter& writer);
  bool CopyOriginal(TgckWriter& writer, std::int64_t start, std::uint64_t size);
  bool CopyFile(TgckWriter& writer, std::string_view path, const SourceStat& stat);
  bool Written(SystemError err);
  bool Stopped();
  std::string EntryText(std::int32_t index, std::string_view name) const;
  std::string FolderPath(std::string_view path) const;
  std::string NameOf(const Planned& planned) const;
  void Error(const std::string& text);
  void Note(const std::string& text) { host_.Line(RepackLine::kNote, text); }

  RepackHost& host_;
  Disk& disk_;
  RepackSummary summary_;
  std::string original_;
  std::string folderPath_;
  std::string output_;
  bool inPlace_ = false;
  bool add_ = false;
  bool replace_ = false;
  bool hardLinks_ = false;
  bool patch_ = false;
  FileIdentity outputIdentity_;  // the file at the new archive's name before it is written

  std::unique_ptr<TgckReader> reader_;
  std::unique_ptr<ArchiveWindow> window_;
  std::string header_;     // the original's 12 bytes; "TGCK" and zeros for a new archive
  std::string trailer_;    // the original's 288 bytes; empty for a new archive
  std::string directory_;  // the original's entry records, as stored
  std::int64_t dataAreaStart_ = 0;
  std::int64_t directoryStart_ = 0;
  std::vector<Planned> plan_;
  std::vector<Added> added_;
  std::uint64_t dataEnd_ = 0;

  std::unique_ptr<SourceFolder> folder_;
  std::vector<Walked> walked_;
  bool walkRefused_ = false;  // a link or a special file below the folder has been told
  // The paths of files with more than one name that have been told of.
  std::unordered_set<std::string> manyNamesTold_;
  // Which file each entry read, and the entry's path folded: an entry whose path leads to a file
  // an earlier entry read under the same name in another spelling has no file of its own.
  struct Owner {
    std::int32_t index;
    std::uint64_t foldedPath;
  };
  std::unordered_map<FileIdentity, Owner, IdentityHash> owners_;

  std::vector<char> compare_;
  std::string name_;
  std::string path_;
  std::vector<std::string_view> levels_;
};

void Repacker::Error(const std::string& text) {
  ++summary_.errors;
  host_.Line(RepackLine::kError, text);
}

std::string Repacker::EntryText(std::int32_t index, std::string_view name) const {
  return DisplayText(original_) + ": entry " + std::to_string(index) + " \"" + DisplayText(name) +
         "\"";
}

std::string Repacker::FolderPath(std::string_view path) const {
  std::string full = folderPath_;
  if (!full.empty() && full.back() != '/' && full.back() != kHostRules.separator) {
    full += kHostRules.separator;
  }
  full += ToRuleSeparators(path);
  return DisplayText(full);
}

bool Repacker::Stopped() {
  if (!summary_.stopped && host_.Stop()) summary_.stopped = true;
  return summary_.stopped;
}

// ---- the original

bool Repacker::OpenOriginal() {
  reader_ = std::make_unique<TgckReader>();
  const std::string problem = UnusableReason(reader_->Open(original_, disk_), reader_->problem());
  if (!problem.empty()) {
    Error(DisplayText(original_) + ": " + problem);
    return false;
  }
  ArchiveFile& file = reader_->file();
  header_.assign(tgck::kHeaderSize, '\0');
  trailer_.assign(tgck::kTrailerSize, '\0');
  const std::int64_t trailerAt =
      reader_->fileSize() - static_cast<std::int64_t>(tgck::kTrailerSize);
  if (file.ReadAt(0, header_.data(), header_.size()).got != header_.size() ||
      file.ReadAt(trailerAt, trailer_.data(), trailer_.size()).got != trailer_.size()) {
    Error(DisplayText(original_) + ": cannot be read");
    return false;
  }
  const tgck::Places places = tgck::PlacesInTrailer(trailer_.data());
  dataAreaStart_ = places.dataAreaStart;
  directoryStart_ = places.directoryStart;
  window_ = std::make_unique<ArchiveWindow>(file);
  return true;
}

// Plans every entry as the directory is read, then keeps the directory's records as stored.
bool Repacker::ReadDirectory() {
  TgckReader& reader = *reader_;
  TgckEntry entry;
  while (reader.Next(entry)) {
    PlanEntry(entry, reader.index());
    if (Stopped()) return false;
  }
  if (!reader.problem().empty()) {
    Error(DisplayText(original_) + ": " + UnusableReason(OpenStatus::kMalformed, reader.problem()));
    return false;
  }
  const std::uint64_t size =
      plan_.empty() ? 0 : plan_.back().record + std::uint64_t{plan_.back().recordSize};
  directory_.resize(static_cast<std::size_t>(size));
  const std::int64_t first = tgck::FirstRecordAt(directoryStart_);
  if (reader.file().ReadAt(first, directory_.data(), directory_.size()).got != directory_.size()) {
    Error(DisplayText(original_) + ": cannot be read");
    return false;
  }
  return true;
}

void Repacker::PlanEntry(const TgckEntry& entry, std::int32_t index) {
  Planned planned;
  // The records follow one another from the directory's start.
  planned.record =
      static_cast<std::uint32_t>(reader_->entryPosition() - tgck::FirstRecordAt(directoryStart_));
  planned.recordSize =
      static_cast<std::uint32_t>(tgck::RecordSize(static_cast<std::size_t>(entry.nameLength)));
  const HeldBytes held = HeldPart(entry, reader_->fileSize());
  planned.start = held.start;
  planned.storedSize = entry.dataSize;
  planned.size = entry.dataSize;
  name_.clear();
  AppendUtf8(entry.name, name_);

  if (SplitEntryName(name_, levels_) != NameVerdict::kOk) {
    // A folder entry, or a name that unpacks to no file: carried over as it is (a patch leaves
    // it out).
    if (!held.Complete() && !patch_) {
      Error(EntryText(index, name_) + ": " + HeldText(held) +
            ", and the entry has no file of its own to take them from");
    }
    host_.Line(RepackLine::kEntry, "unchanged: " + DisplayText(name_));
    ++summary_.unchanged;
    plan_.push_back(planned);
    return;
  }
  SourceOpen open = folder_->Open(levels_);
  JoinLevels(levels_, path_);
  switch (open.kind) {
    case SourceOpen::Kind::kFile:
      if (ManyNames(path_, open.names)) break;
      PlanFile(entry, index, held, open, planned);
      break;
    case SourceOpen::Kind::kMissing:
      if (patch_) {
        ++summary_.removed;
        Note("not in a patch archive: removed " + DisplayText(ToRuleSeparators(path_)));
      } else if (held.Complete()) {
        planned.fate = Fate::kKept;
        ++summary_.kept;
        Note("kept from the archive: " + DisplayText(name_));
      } else {
        Error(EntryText(index, name_) + ": " + HeldText(held) + ", and there is no file at " +
              FolderPath(path_) + " to take them from");
      }
      break;
    case SourceOpen::Kind::kLink:
    case SourceOpen::Kind::kSpecial:
      // Told by the walk; only a link that came after it is told here.
      if (walkRefused_) {
        ++summary_.errors;
      } else {
        Error(FolderPath(path_) +
              ": a link or something other than a file, which repack does "
              "not read");
      }
      break;
    case SourceOpen::Kind::kFailed:
      Error(FolderPath(path_) + ": cannot be read: " + SystemErrorText(open.error));
      break;
  }
  plan_.push_back(planned);
}

void Repacker::PlanFile(const TgckEntry& entry, std::int32_t index, const HeldBytes& held,
                        SourceOpen& open, Planned& planned) {
  const std::uint64_t folded = FoldedHash(path_);
  const auto [owner, first] = owners_.try_emplace(open.stat.identity, Owner{index, folded});
  if (!first && owner->second.foldedPath == folded) {
    // The same file as an earlier entry's, which extraction wrote for that one.
    if (patch_) return RepatchOwner(owner->second.index, held, open);
    if (!held.Complete()) {
      Error(EntryText(index, name_) + ": " + HeldText(held) + ", and its file at " +
            FolderPath(path_) + " is entry " + std::to_string(owner->second.index) + "'s");
    }
    host_.Line(RepackLine::kEntry, "unchanged: " + DisplayText(name_));
    ++summary_.unchanged;
    return;
  }
  const bool same = held.Complete() && open.stat.size == entry.dataSize &&
                    Same(*open.file, held.start, held.size);
  if (same) {
    planned.fate = Fate::kUnchanged;
    ++summary_.unchanged;
    host_.Line(RepackLine::kEntry, "unchanged: " + DisplayText(name_));
    return;
  }
  planned.fate = Fate::kChanged;
  planned.stat = open.stat;
  planned.size = open.stat.size;
  ++summary_.changed;
  if (held.Complete()) {
    host_.Line(RepackLine::kEntry, "changed: " + DisplayText(name_));
  } else {
    Note("changed: " + DisplayText(name_) + ": the archive held " + std::to_string(held.held) +
         " of its " + std::to_string(held.size) + " bytes; the " + std::to_string(open.stat.size) +
         " bytes of " + FolderPath(path_) + " go in");
  }
}

// Whether the file holds exactly the `size` stored bytes at `start`.
bool Repacker::Same(SourceFile& file, std::int64_t start, std::uint64_t size) {
  compare_.resize(kCompareChunk);
  for (std::uint64_t done = 0; done < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunk, size - done));
    const ArchiveFile::ReadResult read = file.Read(compare_.data(), n);
    if (read.got != n) return false;  // shorter now, or unreadable: the writing tells
    SystemError error = 0;
    const char* stored = window_->At(start + static_cast<std::int64_t>(done), n, error);
    if (stored == nullptr) {
      Error(DisplayText(original_) + ": cannot be read: " + ReadProblem(error));
      return false;
    }
    if (std::memcmp(stored, compare_.data(), n) != 0) return false;
    done += n;
    if (Stopped()) return false;
  }
  return true;
}

// A patch holds what an extraction of the original leaves at a path that the folder holds
// otherwise: of a name the original repeats, its last entry's bytes (each replacing the one
// before), so each later entry rules again on the first one's place in the patch.
void Repacker::RepatchOwner(std::int32_t owner, const HeldBytes& held, SourceOpen& open) {
  Planned& first = plan_[static_cast<std::size_t>(owner - 1)];
  const bool same =
      held.Complete() && open.stat.size == held.size && Same(*open.file, held.start, held.size);
  (first.fate == Fate::kChanged ? summary_.changed : summary_.unchanged) -= 1;
  (same ? summary_.unchanged : summary_.changed) += 1;
  first.fate = same ? Fate::kUnchanged : Fate::kChanged;
  first.stat = open.stat;
  first.size = same ? first.storedSize : open.stat.size;
}

// A patch leaves out every entry whose file is as the original holds it, or missing.
void Repacker::KeepOnlyChanged() {
  std::erase_if(plan_, [](const Planned& p) { return p.fate != Fate::kChanged; });
}

// ---- the folder

bool Repacker::OpenFolder() {
  OpenedSource opened = OpenSourceFolder(folderPath_);
  if (!opened.folder) {
    Error(DisplayText(folderPath_) + ": " +
          (opened.notFolder ? std::string("not a folder")
                            : "cannot be opened: " + SystemErrorText(opened.error)));
    return false;
  }
  folder_ = std::move(opened.folder);
  return true;
}

// A file of the folder as the walk finds it; false when it is not to go into the new archive.
bool Repacker::Keeps(const SourceItem& item) {
  if (outputIdentity_.known() && item.identity == outputIdentity_) {
    Note("left out, the new archive itself: " + FolderPath(item.path));
    return false;
  }
  return !ManyNames(item.path, item.names);
}

// A file with more than one name may have one outside the folder: it is read only when the
// request says so. True after telling it (once for each path, which the walk and an entry may both
// come to).
bool Repacker::ManyNames(std::string_view path, std::uint64_t names) {
  if (names <= 1 || hardLinks_) return false;
  summary_.hardLinksRefused = true;
  if (!manyNamesTold_.emplace(path).second) {
    ++summary_.errors;
    return true;
  }
  Error(FolderPath(path) + ": a hard link, one file under " + std::to_string(names) +
        " names, one of which may lie outside the folder; it is not read");
  return true;
}

void Repacker::WalkFolder() {
  folder_->Walk([this](const SourceItem& item) {
    switch (item.kind) {
      case SourceItem::Kind::kFile:
        if (Keeps(item)) walked_.push_back(Walked{std::string(item.path), item.identity, false});
        break;
      case SourceItem::Kind::kEmptyFolder:
        walked_.push_back(Walked{std::string(item.path), {}, true});
        break;
      case SourceItem::Kind::kLink:
        walkRefused_ = true;
        Error(FolderPath(item.path) +
              ": a symbolic link or junction; repack follows no link, so that nothing outside the "
              "folder is read");
        break;
      case SourceItem::Kind::kSpecial:
        walkRefused_ = true;
        Error(FolderPath(item.path) + ": not a regular file");
        break;
      case SourceItem::Kind::kFailed:
        Error(FolderPath(item.path) + ": cannot be read: " + SystemErrorText(item.error));
        break;
    }
  });
  std::sort(walked_.begin(), walked_.end(),
            [](const Walked& a, const Walked& b) { return a.path < b.path; });
}

// Files the original does not name: told and left out, or added after its entries.
void Repacker::PlanExtras() {
  for (const Walked& walked : walked_) {
    if (walked.folder || owners_.contains(walked.identity)) continue;
    if (!add_) {
      ++summary_.leftOut;
      Note("not in the archive, left out: " + FolderPath(walked.path));
      continue;
    }
    if (AddFile(walked)) Note("added: " + DisplayText(ToRuleSeparators(added_.back().path)));
  }
  if (summary_.added > 0) {
    Note(
        "note: the added entries hold zero in the fields the format leaves uninterpreted; a game "
        "may expect values there");
  }
}

// A file or an empty folder as a new entry; false after telling why its name cannot be one.
bool Repacker::AddFile(const Walked& walked) {
  Added added;
  added.path = walked.folder ? walked.path + "/" : walked.path;
  added.folder = walked.folder;
  const char* refusal = nullptr;
  if (walked.path.find('\\') != std::string::npos) {
    refusal = "the name holds a '\\', which extraction reads as a folder separator";
  } else if (!StoredNameOf(added.path, added.name)) {
    refusal = "the name is not valid UTF-8";
  } else if (added.name.size() > kLongestNewName) {
    static const std::string kTooLong = TooLongNameText();
    refusal = kTooLong.c_str();
  } else if (const NameVerdict verdict = SplitEntryName(walked.path, levels_);
             verdict != NameVerdict::kOk) {
    refusal = RefusalReason(verdict);
  }
  if (refusal != nullptr) {
    Error(FolderPath(walked.path) + ": refused: " + refusal);
    return false;
  }
  if (!walked.folder) {
    SplitPath(walked.path, levels_);
    SourceOpen open = folder_->Open(levels_);
    if (open.kind != SourceOpen::Kind::kFile) {
      Error(FolderPath(walked.path) + ": cannot be read: " +
            (open.error != 0 ? SystemErrorText(open.error) : std::string("it is gone")));
      return false;
    }
    added.stat = open.stat;
  }
  ++summary_.added;
  added_.push_back(std::move(added));
  return true;
}

// ---- the layout

// What of the original's layout the new archive does not keep: it writes the plain layout, and
// an unchanged folder gives the original back byte for byte only where that was the original's.
void Repacker::NoteNormalised() {
  const auto fileSize = static_cast<std::uint64_t>(reader_->fileSize());
  if (dataAreaStart_ != static_cast<std::int64_t>(tgck::kHeaderSize)) {
    Note("normalised: the data area started at position " + std::to_string(dataAreaStart_) +
         "; it now starts right after the header");
  }
  // The stored files in the order a plain archive holds them, shared ones once.
  std::map<std::int64_t, std::int64_t> placed;  // start -> end
  std::int64_t cursor = dataAreaStart_;
  bool inOrder = true;
  for (const Planned& p : plan_) {
    if (p.storedSize == 0) continue;
    const std::int64_t end = p.start + p.storedSize;
    auto after = placed.upper_bound(p.start);
    if (after != placed.begin() && std::prev(after)->second >= end) continue;
    inOrder = inOrder && p.start == cursor;
    placed.emplace(p.start, end);
    cursor += p.storedSize;
  }
  if (!inOrder) {
    Note("normalised: the stored files now follow one another in directory order, each whole");
  }
  const std::int64_t directoryEnd = directoryStart_ +
                                    static_cast<std::int64_t>(tgck::kEntryCountSize) +
                                    static_cast<std::int64_t>(directory_.size());
  if (inOrder && directoryStart_ != cursor) {
    Note("normalised: the directory now follows the stored files directly");
  }
  if (static_cast<std::uint64_t>(directoryEnd) + tgck::kTrailerSize != fileSize) {
    Note("normalised: the trailer now follows the directory directly");
  }
  // Bytes that neither the header, the directory, the trailer nor any entry addresses.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  ranges.reserve(plan_.size() + 3);
  ranges.emplace_back(0, tgck::kHeaderSize);
  ranges.emplace_back(directoryStart_, directoryEnd);
  ranges.emplace_back(fileSize - tgck::kTrailerSize, fileSize);
  for (const Planned& p : plan_) {
    const std::int64_t end = std::min<std::int64_t>(p.start + p.storedSize, fileSize);
    if (p.start >= 0 && end > p.start) ranges.emplace_back(p.start, end);
  }
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t covered = 0;
  std::int64_t reached = 0;
  for (const auto& [start, end] : ranges) {
    const std::int64_t from = std::max(start, reached);
    if (end > from) covered += static_cast<std::uint64_t>(end - from);
    reached = std::max(reached, end);
  }
  if (covered < fileSize) {
    Note("normalised: " + Count(fileSize - covered, "byte", "bytes") +
         " that no entry addresses left out");
  }
}

// Whether a new archive whose bytes before the trailer end at `end` lies in the format's reach.
bool Fits(std::uint64_t end) {
  return end + tgck::kTrailerSize <= kLongestArchive;
}

// False after telling that `what` takes the new archive out of the format's reach.
bool Repacker::TooFar(const std::string& what) {
  Error(what + " takes the new archive " + PastTheFormatText());
  return false;
}

// Places every entry's bytes: in directory order from the data area's start, without gaps; an
// entry that keeps the original's bytes shares them with an earlier one that kept the same.
bool Repacker::LayOut() {
  std::map<std::int64_t, std::pair<std::int64_t, std::uint64_t>> kept;  // start -> end, offset
  std::uint64_t cursor = 0;
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    Planned& p = plan_[i];
    p.offset = static_cast<std::uint32_t>(cursor);
    if (p.size == 0) continue;
    const bool original = p.fate != Fate::kChanged;
    if (original) {
      const std::int64_t end = p.start + p.storedSize;
      auto after = kept.upper_bound(p.start);
      if (after != kept.begin() && std::prev(after)->second.first >= end) {
        const auto& [start, placed] = *std::prev(after);
        p.offset = static_cast<std::uint32_t>(placed.second + (p.start - start));
        continue;
      }
      kept.emplace(p.start, std::make_pair(end, cursor));
    }
    p.emits = true;
    cursor += p.size;
    if (!Fits(tgck::kHeaderSize + cursor)) {
      std::string what = EntryText(static_cast<std::int32_t>(i + 1), NameOf(p));
      if (p.fate == Fate::kChanged)
        what += " with the " + std::to_string(p.size) + " bytes of its file";
      return TooFar(what);
    }
  }
  for (Added& a : added_) {
    a.offset = static_cast<std::uint32_t>(cursor);
    cursor += a.stat.size;
    if (!Fits(tgck::kHeaderSize + cursor)) {
      return TooFar(FolderPath(a.path) + " (" + std::to_string(a.stat.size) + " bytes)");
    }
  }
  dataEnd_ = cursor;
  std::uint64_t records = 0;
  for (const Added& a : added_) records += tgck::RecordSize(a.name.size());
  const std::uint64_t end =
      tgck::kHeaderSize + cursor + tgck::kEntryCountSize + directory_.size() + records;
  return Fits(end) ||
         TooFar("the directory of " + Count(plan_.size() + added_.size(), "entry", "entries"));
}

// The stored name of a planned entry, read back from the directory held.
std::string Repacker::NameOf(const Planned& planned) const {
  const char* record = directory_.data() + planned.record;
  const std::size_t units = Le16(record);
  std::u16string name;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = Le16(record + tgck::kNameLengthSize + 2 * i);
    if (unit == 0) break;
    name.push_back(unit);
  }
  return ToUtf8(name);
}

// ---- the writing

// False after telling why the new archive cannot take its name.
bool Repacker::CheckOutput() {
  if (inPlace_) return true;
  outputIdentity_ = IdentityOfPath(output_);
  const FileIdentity original = original_.empty() ? FileIdentity{} : IdentityOfPath(original_);
  if (original.known() && outputIdentity_ == original) {
    Error(DisplayText(output_) + ": is " + DisplayText(original_) +
          " itself; give another name, or --in-place to replace it");
    return false;
  }
  if (outputIdentity_.known() && !replace_) return Exists();
  return true;
}

bool Repacker::Exists() {
  summary_.exists = true;
  Error(DisplayText(output_) + ": exists, and is not to be replaced");
  return false;
}

bool Repacker::Written(SystemError err) {
  if (err == 0) return true;
  Error(DisplayText(output_) + ": cannot be written: " + SystemErrorText(err));
  return false;
}

bool Repacker::Write() {
  const std::string absolute = AbsoluteOf(output_);
  const std::string folder = ExtractFilePath(absolute);
  const std::string leaf = ExtractFileName(absolute);
  if (leaf.empty()) {
    Error(DisplayText(output_) + ": names a folder, not a file");
    return false;
  }
  std::unique_ptr<TargetFolder> target = disk_.OpenTarget(folder);
  const FolderResult root = target->OpenRoot();
  if (root.kind != FolderResult::Kind::kOk) {
    Error(DisplayText(output_) + ": its folder cannot be opened: " + SystemErrorText(root.error));
    return false;
  }
  const FileProbe probe = target->Probe(leaf);
  const char* inTheWay = nullptr;
  switch (probe.kind) {
    case FileProbe::Kind::kNothing:
    case FileProbe::Kind::kFile:
      break;
    case FileProbe::Kind::kLink:
      inTheWay = "a symbolic link; give the path of the file itself";
      break;
    case FileProbe::Kind::kFolder:
      inTheWay = "a folder of that name is in the way";
      break;
    case FileProbe::Kind::kSpecial:
      inTheWay = "something other than a file is in the way";
      break;
    case FileProbe::Kind::kFailed:
      return Written(probe.error);
  }
  if (inTheWay != nullptr) {
    Error(DisplayText(output_) + ": " + inTheWay);
    return false;
  }
  const bool replacing = probe.kind == FileProbe::Kind::kFile;
  if (replacing && !replace_ && !inPlace_) return Exists();
  OutputResult out = replacing ? target->CreateReplacement(leaf, probe) : target->CreateNew(leaf);
  if (!out.output) return Written(out.error);
  TgckWriter writer(*out.output);
  if (!Written(writer.Append(header_)) || !WriteData(writer) || !WriteDirectory(writer) ||
      !Written(writer.Append(TrailerWith(trailer_, static_cast<std::uint32_t>(dataEnd_)))) ||
      !Written(writer.Flush())) {
    return false;  // the output goes, and with it every byte written
  }
  // The original is read no more; Windows replaces no file that is open.
  window_.reset();
  reader_.reset();
  return Written(target->Commit(std::move(out.output)));
}

bool Repacker::WriteData(TgckWriter& writer) {
  for (const Planned& p : plan_) {
    if (!p.emits) continue;
    if (p.fate == Fate::kChanged) {
      if (!CopyFile(writer, NameOf(p), p.stat)) return false;
    } else if (!CopyOriginal(writer, p.start, p.size)) {
      return false;
    }
  }
  for (const Added& a : added_) {
    if (!a.folder && !CopyFile(writer, a.path, a.stat)) return false;
  }
  return true;
}

bool Repacker::WriteDirectory(TgckWriter& writer) {
  const std::size_t count = plan_.size() + added_.size();
  if (!Written(writer.Append(LittleEndian32(static_cast<std::uint32_t>(count))))) return false;
  const std::string_view records = directory_;
  for (const Planned& p : plan_) {
    const std::string record = RecordWith(records.substr(p.record, p.recordSize), p.offset,
                                          static_cast<std::uint32_t>(p.size));
    if (!Written(writer.Append(record))) return false;
  }
  for (const Added& a : added_) {
    const std::string record =
        NewRecord(a.name, a.offset, static_cast<std::uint32_t>(a.folder ? 0 : a.stat.size));
    if (!Written(writer.Append(record))) return false;
  }
  return true;
}

bool Repacker::CopyOriginal(TgckWriter& writer, std::int64_t start, std::uint64_t size) {
  for (std::uint64_t done = 0; done < size;) {
    if (Stopped()) return false;
    const std::span<char> room = writer.Room();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), size - done));
    SystemError error = 0;
    const char* bytes = window_->At(start + static_cast<std::int64_t>(done), n, error);
    if (bytes == nullptr) {
      Error(DisplayText(original_) + ": cannot be read: " + ReadProblem(error));
      return false;
    }
    std::memcpy(room.data(), bytes, n);
    if (!Written(writer.Filled(n))) return false;
    done += n;
  }
  return true;
}

// The file at `path` (a stored name, or a path below the folder) exactly as it was looked at:
// anything else, a byte more or less, another file, is a file that changed while it was read.
bool Repacker::CopyFile(TgckWriter& writer, std::string_view path, const SourceStat& stat) {
  if (Stopped()) return false;
  if (SplitEntryName(path, levels_) != NameVerdict::kOk) SplitPath(path, levels_);
  JoinLevels(levels_, path_);
  SourceOpen open = folder_->Open(levels_);
  const bool same =
      open.kind == SourceOpen::Kind::kFile && open.stat == stat && (hardLinks_ || open.names <= 1);
  SystemError error = 0;
  const SourceCopy copy = same ? CopySourceFile(
                                     *open.file, stat, writer, [&] { return Stopped(); },
                                     [&](SystemError e) { return Written(e); }, error)
                               : SourceCopy::kChanged;
  if (copy == SourceCopy::kReadFailed) {
    Error(FolderPath(path_) + ": cannot be read: " + SystemErrorText(error));
  } else if (copy == SourceCopy::kChanged) {
    Error(FolderPath(path_) + ": changed while repack read it; run it again");
  }
  return copy == SourceCopy::kWhole;
}

// ---- the two commands

void Repacker::Take(const RepackRequest& request) {
  original_ = request.original;
  folderPath_ = request.folder;
  output_ = request.inPlace ? request.original : request.output;
  inPlace_ = request.inPlace;
  add_ = request.add;
  replace_ = request.replace;
  hardLinks_ = request.hardLinks;
  patch_ = request.patch;
}

RepackSummary Repacker::Repack(const RepackRequest& request) {
  Take(request);
  if (!CheckOutput() || !OpenOriginal() || !OpenFolder()) return summary_;
  WalkFolder();
  if (!ReadDirectory() || Stopped()) return summary_;
  PlanExtras();
  if (summary_.errors > 0) return summary_;
  if (patch_) {
    KeepOnlyChanged();
  } else {
    NoteNormalised();
  }
  if (!LayOut() || Stopped()) return summary_;
  summary_.entries = static_cast<std::int32_t>(plan_.size() + added_.size());
  summary_.written = Write();
  return summary_;
}

RepackSummary Repacker::Create(const RepackRequest& request) {
  RepackRequest created = request;
  created.original.clear();
  created.inPlace = false;
  Take(created);
  header_.assign(tgck::kMagic, tgck::kMagicSize);
  header_.resize(tgck::kHeaderSize, '\0');
  if (!CheckOutput() || !OpenFolder()) return summary_;
  WalkFolder();
  for (const Walked& walked : walked_) {
    if (AddFile(walked)) {
      host_.Line(RepackLine::kEntry, "added: " + DisplayText(ToRuleSeparators(added_.back().path)));
    }
  }
  if (summary_.errors > 0 || !LayOut() || Stopped()) return summary_;
  summary_.entries = static_cast<std::int32_t>(added_.size());
  summary_.written = Write();
  return summary_;
}

}  // namespace

RepackSummary RepackArchive(const RepackRequest& request, RepackHost& host, Disk& disk) {
  return Repacker(host, disk).Repack(request);
}

RepackSummary CreateArchive(const RepackRequest& request, RepackHost& host, Disk& disk) {
  return Repacker(host, disk).Create(request);
}

std::string RepackWrittenLine(const RepackSummary& summary, const std::string& output) {
  return "Wrote " + DisplayText(output) + ": " + Plural(summary.entries, "entry", "entries") +
         " (" + std::to_string(summary.unchanged) + " unchanged, " +
         std::to_string(summary.changed) + " changed, " + std::to_string(summary.kept) + " kept, " +
         std::to_string(summary.added) + " added)";
}

std::string NothingWrittenLine(const std::string& output, const std::string& how) {
  const std::string shown = DisplayText(output) + " is as it was.";
  return how.empty() ? "Nothing written: " + shown : how + ": nothing written, " + shown;
}

}  // namespace tamwick

#include "archive/repack/repacker_p.h"

#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/plural.h"

namespace tamwick::repack {
namespace {

constexpr std::size_t kCompareChunk = 256 << 10;

std::uint64_t FoldedHash(std::string_view path) {
  std::string folded;
  AppendCaseFolded(path, folded);
  return std::hash<std::string>{}(folded);
}

}  // namespace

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
      PlanMissing(index, held, planned);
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

// An entry whose file the folder lacks: a patch leaves it out, a repack keeps it from the archive
// where the archive holds all of its bytes.
void Repacker::PlanMissing(std::int32_t index, const HeldBytes& held, Planned& planned) {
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

}  // namespace tamwick::repack

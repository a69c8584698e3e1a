// One entry's file, as the decision loop makes it on the calling thread: its folder, the look at
// its name, the overwrite question, the copy, and what a name found taken turns out to be.
#include <algorithm>
#include <utility>

#include "archive/disk/folder_source.h"
#include "archive/extract/extraction_loop.h"
#include "archive/tgck/text.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {
namespace {

// How often a name is looked at when it keeps being taken between the look and the moment the
// file would take it; then the file is reported as not written.
constexpr int kLookRounds = 3;

}  // namespace

std::span<const std::string_view> ArchiveExtraction::Folders() const {
  return std::span<const std::string_view>(levels_).first(levels_.size() - 1);
}

// `folders` below the target (those that hold the entry's file), entered on the target. False
// when it cannot be: the reason was told once for the first entry below it, and counts for every
// later one.
bool ArchiveExtraction::FolderReady(std::span<const std::string_view> folders) {
  if (root_ == Root::kUntried) {
    const FolderResult root = target_->OpenRoot();
    root_ = root.kind == FolderResult::Kind::kOk ? Root::kOpen : Root::kFailed;
    if (root_ == Root::kFailed) {
      Fail(ExtractFailure::Kind::kNotWritten, targetDir_, RootProblem(root.error));
      return false;
    }
  }
  if (root_ == Root::kFailed || failedFolders_.Under(folders)) {
    FailQuietly();
    return false;
  }
  const FolderResult entered = target_->EnterFolder(folders);
  if (entered.kind == FolderResult::Kind::kOk) {
    if (ahead_) ahead_->Entered(folders);
    return true;
  }
  const auto failed = folders.first(entered.level + 1);
  failedFolders_.Add(failed);
  JoinHostLevels(failed, below_);
  const std::string folder = targetDir_ + below_ + kHostRules.separator;
  if (entered.kind == FolderResult::Kind::kLink) {
    Fail(ExtractFailure::Kind::kRefusedName, folder,
         "a symbolic link inside the target folder is in the way; nothing below it is written");
  } else {
    Fail(ExtractFailure::Kind::kNotWritten, folder,
         "the folder cannot be made, so nothing below it is written: " +
             SystemErrorText(entered.error));
  }
  return false;
}

// Why the target folder cannot be made. Beside an archive whose name has no extension it would
// take the archive's own name, and the archive is in the way.
std::string ArchiveExtraction::RootProblem(SystemError error) const {
  const std::string name = ExtractFileName(archivePath_);
  const FileIdentity archive = IdentityOfPath(archivePath_);
  if (ChangeFileExt(name, "") == name && archive.known() &&
      IdentityOfPath(targetDir_.substr(0, targetDir_.size() - 1)) == archive) {
    return DisplayText(name) +
           " has no extension, so the folder to unpack it into would have its own name; use "
           "Extract to... or -o DIR to unpack it into another folder";
  }
  return "the target folder cannot be made, so no file of this archive is written: " +
         SystemErrorText(error);
}

// What is in the place of the entry's file; empty after reporting what stands in the way.
std::optional<FileProbe> ArchiveExtraction::LeafReady() {
  const FileProbe probe = target_->Probe(levels_.back());
  switch (probe.kind) {
    case FileProbe::Kind::kNothing:
    case FileProbe::Kind::kFile:
      return probe;
    case FileProbe::Kind::kLink:
      Fail(ExtractFailure::Kind::kRefusedName,
           "a symbolic link inside the target folder is in the way");
      return std::nullopt;
    case FileProbe::Kind::kFolder:
      Fail(ExtractFailure::Kind::kNotWritten, "a folder of that name is in the way");
      return std::nullopt;
    case FileProbe::Kind::kSpecial:
      Fail(ExtractFailure::Kind::kNotWritten, "something other than a file is in the way");
      return std::nullopt;
    case FileProbe::Kind::kFailed:
      break;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(probe.error));
  return std::nullopt;
}

// Most names an archive brings are free, so a small file is written as a new one straight away
// and its name is looked at only when it turns out to be taken: a system call less for every
// file. A larger file looks first, so that no long copy is made for a file the user then keeps,
// and so does every file after a name that was taken, as when an archive is unpacked again.
ArchiveExtraction::Step ArchiveExtraction::WriteEntry(const TgckEntry& entry) {
  if (!FolderReady(Folders())) return Finish();
  SystemError taken = 0;
  if (namesFree_ && HeldPart(entry, reader_.fileSize()).held < kLookFirstFrom) {
    const Attempt attempt = WriteIfFree(entry);
    if (attempt.step != Step::kLook) return attempt.step;
    taken = attempt.taken;
  }
  // A name taken between the look and the link is looked at again and ruled on as any other.
  for (int round = 0; round < kLookRounds; ++round) {
    const std::optional<FileProbe> probe = LeafReady();
    if (!probe) return Finish();
    namesFree_ = probe->kind == FileProbe::Kind::kNothing;
    if (RefuseCaseClash(*probe)) return Finish();
    const std::int32_t repeats = RepeatedEntry(*probe);
    switch (DecideOverwrite(*probe)) {
      case Decision::kSkip:
        return Skip(*probe, repeats);
      case Decision::kEnd:
        return Step::kEnd;
      case Decision::kWrite:
        break;
    }
    const Attempt attempt = Copy(entry, *probe, repeats);
    if (attempt.step != Step::kLook) return attempt.step;
    taken = attempt.taken;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(taken));
  return Finish();
}

// The entry as a new file without looking at its name first; kLook when the name is taken or
// the file cannot be made, which the careful way then looks into and tells.
ArchiveExtraction::Attempt ArchiveExtraction::WriteIfFree(const TgckEntry& entry) {
  OutputResult out = target_->CreateNew(levels_.back());
  if (!out.output) return {Step::kLook};
  return Deliver(entry, std::move(out.output), FileProbe{}, false, 0);
}

ArchiveExtraction::Attempt ArchiveExtraction::Copy(const TgckEntry& entry,
                                                   const FileProbe& existing,
                                                   std::int32_t repeats) {
  const std::string_view leaf = levels_.back();
  OutputResult out = existing.kind == FileProbe::Kind::kFile
                         ? target_->CreateReplacement(leaf, existing)
                         : target_->CreateNew(leaf);
  bool replacing = existing.kind == FileProbe::Kind::kFile;
  // Gone while the user was asked about it: it is written as a new file.
  if (!out.output && IsGone(out.error) && replacing) {
    out = target_->CreateNew(leaf);
    replacing = false;
  }
  if (!out.output) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(out.error));
    return {Finish()};
  }
  return Deliver(entry, std::move(out.output), existing, replacing, repeats);
}

// Copies the entry's bytes into `out` and puts it under its name, in place of `existing` when
// `replacing`. A name that turns out to be taken is not a failure but kLook: the output is
// dropped and the name looked at.
ArchiveExtraction::Attempt ArchiveExtraction::Deliver(const TgckEntry& entry,
                                                      std::unique_ptr<OutputFile> out,
                                                      const FileProbe& existing, bool replacing,
                                                      std::int32_t repeats) {
  const HeldBytes bytes = HeldPart(entry, reader_.fileSize());
  CopyResult copy;
  if (bytes.held > 0) copy = reader_.file().CopyTo(*out, bytes.start, bytes.held, *this);
  if (copy.abandoned) return {Step::kStop};  // the output is discarded with `out`
  if (copy.error != 0) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(copy.error));
    return {Finish()};
  }
  const FileIdentity identity = out->Identity();
  if (const SystemError err = target_->Commit(std::move(out)); err != 0) {
    if (IsTaken(err)) return {Step::kLook, err};
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(err));
    return {Finish()};
  }
  if (replacing) {
    clash_.Replaced(existing.identity);
    kept_.Remove(existing.identity);
  }
  clash_.Written(identity, clash_.FoldedPath(path_), entryPosition_);
  return {Written(bytes, replacing, repeats)};
}

// The entry in hand's file is in place: told, and an incomplete one told as such.
ArchiveExtraction::Step ArchiveExtraction::Written(const HeldBytes& bytes, bool replacing,
                                                   std::int32_t repeats) {
  host_.EntryWritten(inHand_, replacing);
  if (replacing && repeats > 0) {
    ++summary_.duplicates;
    TellRepeated(repeats, "the later replaced it");
  }
  if (bytes.Complete()) {
    ++summary_.written;
  } else {
    ++summary_.incomplete;
    Fail(ExtractFailure::Kind::kIncomplete, HeldText(bytes));
  }
  return Finish();
}

// The earlier entry whose file the entry in hand found under its very own path, written or kept
// by this run: the archive holds the name twice. Its directory index (the first entry of the
// path, when there are more), or 0. A path that another entry's spells in other letter case was
// ruled on before, as a clash, where the folder does not tell the two apart.
std::int32_t ArchiveExtraction::RepeatedEntry(const FileProbe& probe) {
  if (probe.kind != FileProbe::Kind::kFile) return 0;
  std::optional<std::int64_t> earlier = clash_.WrittenFor(probe.identity);
  if (!earlier) earlier = kept_.Find(probe.identity);
  if (!earlier) return 0;
  const std::optional<CaseClash::Earlier> at = clash_.EarlierAt(*earlier);
  if (!at || at->path != path_) return 0;
  const auto [first, added] = firstOfPath_.try_emplace(path_, 0);
  if (added) first->second = IndexAt(*earlier);
  return first->second;
}

// The directory index of the entry that begins at `entryPosition`, counted from 1 over all
// entries (a selection's too): from the positions of every entry, read the first time.
std::int32_t ArchiveExtraction::IndexAt(std::int64_t entryPosition) {
  if (entryPositions_.empty()) {
    TgckReader reader;
    TgckEntry entry;
    if (reader.Open(archivePath_, disk_) == OpenStatus::kOk) {
      while (reader.Next(entry)) {
        entryPositions_.push_back(static_cast<std::uint32_t>(reader.entryPosition()));
      }
    }
  }
  const auto at = std::lower_bound(entryPositions_.begin(), entryPositions_.end(),
                                   static_cast<std::uint32_t>(entryPosition));
  if (at == entryPositions_.end() || *at != entryPosition) return 0;
  return static_cast<std::int32_t>(at - entryPositions_.begin()) + 1;
}

void ArchiveExtraction::TellRepeated(std::int32_t repeats, const char* ruling) {
  std::string line = "Duplicate name: entry " + std::to_string(IndexAt(entryPosition_)) + " \"";
  AppendDisplayText(name_, line);
  line += "\" repeats entry " + std::to_string(repeats) + "; " + ruling + ".";
  host_.Note(line);
}

// True when the entry clashes with an earlier one in letter case, or its folder could not be
// entered again after the listing was read, and it was ruled on and reported.
bool ArchiveExtraction::RefuseCaseClash(const FileProbe& probe) {
  const CaseClash::Ruling ruling = clash_.Rule(probe, path_, levels_, *target_);
  if (ruling.foldersLeft && !FolderReady(Folders())) return true;
  if (!ruling.clash) return false;
  Fail(ExtractFailure::Kind::kRefusedName,
       "the same name as " + ruling.earlierPath +
           " except for letter case, which this folder does not tell apart");
  return true;
}

}  // namespace tamwick

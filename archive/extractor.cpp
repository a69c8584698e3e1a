#include "archive/extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "archive/entry_name.h"
#include "archive/file_handle.h"
#include "archive/stored_bytes.h"
#include "archive/text.h"
#include "archive/tgck_reader.h"
#include "sysutils/filesystem.h"

namespace tamwick {

std::string ExtractFailure::LogLine() const {
  switch (kind) {
    case Kind::kRefusedName:
      return "Refused: " + path + ": " + reason;
    case Kind::kNotWritten:
      return "Not written: " + path + ": " + reason;
    case Kind::kIncomplete:
      return "Incomplete: " + path + ": " + reason;
    case Kind::kMalformed:
      return "Malformed archive: " + path + ": " + reason;
  }
  return path + ": " + reason;
}

std::string ArchiveStatusText(const std::string& archivePath, const std::string& targetDir) {
  return "Extracting " + archivePath + " to " + targetDir;
}

namespace {

// "Extracting <path> ...", built into one string that lives for the whole archive.
void AssignEntryStatusText(const std::string& targetPath, std::string& status) {
  status.assign("Extracting ");
  status += targetPath;
  status += " ...";
}

std::string SystemReason(int err) {
  return std::strerror(err);
}

// Where the bytes of one entry go: a new file written in place, or a replacement written
// beside the old file and renamed over it once complete, so a failed replacement leaves the
// old file as it was.
struct OutputFile {
  FileHandle fd;
  std::string tempName;  // empty for a new file
};

class ArchiveExtraction {
 public:
  ArchiveExtraction(const std::string& archivePath, const std::string& targetDir, ExtractHost& host)
      : archivePath_(archivePath), targetDir_(targetDir), host_(host) {}

  ExtractSummary Run();

 private:
  enum class Decision { kWrite, kSkip, kEnd };
  enum class Step { kNext, kStop, kEnd };

  Step VisitEntry(const TgckEntry& entry);
  Step WriteEntry(const TgckEntry& entry);
  Step Finish();
  Decision DecideOverwrite(bool exists);
  bool CreateOrFindExisting(int dirFd, bool& exists, struct stat& st, OutputFile& out);
  int FolderFor(std::size_t depth);
  bool OpenRoot();
  bool OpenOutput(int dirFd, const std::string& leaf, const struct stat* existing, OutputFile& out);
  bool CommitOutput(int dirFd, const std::string& leaf, OutputFile& out, bool ok);
  void Fail(ExtractFailure::Kind kind, std::string reason);

  const std::string& archivePath_;
  const std::string& targetDir_;
  ExtractHost& host_;
  ExtractSummary summary_;
  TgckReader reader_;
  std::optional<StoredBytes> bytes_;

  // Overwrite policy state; it lasts for this archive only.
  bool confirmReplace_ = true;
  bool skipExisting_ = false;

  // Reused for every entry, so a run of small files costs no allocation per entry.
  std::string name_;
  std::vector<std::string_view> levels_;
  std::string path_;
  std::string leaf_;
  std::string status_;

  // The target folder and the chain of folders below it that the previous entry used; entries
  // are usually sorted, so most of the chain is reused and each file costs one open.
  FileHandle root_;
  bool rootTried_ = false;
  bool rootWalkOk_ = false;
  int rootErr_ = 0;
  struct OpenFolder {
    std::string name;
    FileHandle fd;
  };
  std::vector<OpenFolder> folders_;
  int tempCounter_ = 0;
};

void ArchiveExtraction::Fail(ExtractFailure::Kind kind, std::string reason) {
  ++summary_.failures;
  host_.Failure(ExtractFailure{kind, path_, std::move(reason)});
}

ExtractSummary ArchiveExtraction::Run() {
  host_.BeginArchive(ArchiveStatusText(archivePath_, targetDir_));
  switch (reader_.Open(archivePath_)) {
    case OpenStatus::kOk:
      break;
    case OpenStatus::kCannotOpen:
      host_.BadArchive(BadArchiveKind::kCannotOpen, archivePath_, reader_.problem());
      summary_.outcome = ArchiveOutcome::kBadArchive;
      return summary_;
    case OpenStatus::kBadMagic:
      host_.BadArchive(BadArchiveKind::kBadMagic, archivePath_, reader_.problem());
      summary_.outcome = ArchiveOutcome::kBadArchive;
      return summary_;
    case OpenStatus::kMalformed:
      host_.BadArchive(BadArchiveKind::kMalformed, archivePath_, reader_.problem());
      summary_.outcome = ArchiveOutcome::kBadArchive;
      return summary_;
  }
  host_.SetRange(reader_.entryCount());
  bytes_.emplace(reader_.fd(), reader_.fileSize());

  TgckEntry entry;
  while (reader_.index() < reader_.entryCount()) {
    if (!reader_.Next(entry)) {
      if (reader_.index() == 0) {
        host_.BadArchive(BadArchiveKind::kMalformed, archivePath_, reader_.problem());
        summary_.outcome = ArchiveOutcome::kBadArchive;
      } else {
        ++summary_.failures;
        host_.Failure(
            ExtractFailure{ExtractFailure::Kind::kMalformed, archivePath_, reader_.problem()});
        summary_.outcome = ArchiveOutcome::kMalformed;
      }
      break;
    }
    ++summary_.visited;
    const Step step = VisitEntry(entry);
    if (step == Step::kStop) {
      summary_.outcome = ArchiveOutcome::kStopped;
      break;
    }
    if (step == Step::kEnd) {
      summary_.outcome = ArchiveOutcome::kCancelled;
      break;
    }
  }
  return summary_;
}

ArchiveExtraction::Step ArchiveExtraction::VisitEntry(const TgckEntry& entry) {
  name_.clear();
  AppendUtf8(entry.name, name_);
  const NameVerdict verdict = SplitEntryName(name_, levels_);

  path_ = targetDir_;
  if (verdict == NameVerdict::kOk) {
    for (std::size_t i = 0; i < levels_.size(); ++i) {
      if (i > 0) path_ += '/';
      path_ += levels_[i];
    }
  } else {
    path_ += name_;
  }
  AssignEntryStatusText(path_, status_);
  host_.EntryStarted(status_);

  if (verdict != NameVerdict::kOk) {
    Fail(ExtractFailure::Kind::kRefusedName, RefusalReason(verdict));
    return Finish();
  }
  return WriteEntry(entry);
}

// After an entry that went to be written, whether it was or not: pending messages run and the
// stop flag is read.
ArchiveExtraction::Step ArchiveExtraction::Finish() {
  return host_.EntryDone() ? Step::kStop : Step::kNext;
}

ArchiveExtraction::Decision ArchiveExtraction::DecideOverwrite(bool exists) {
  if (!confirmReplace_ || !exists) return Decision::kWrite;
  if (skipExisting_) return Decision::kSkip;
  switch (host_.AskOverwrite(path_)) {
    case OverwriteAnswer::kYesToAll:
      confirmReplace_ = false;
      return Decision::kWrite;
    case OverwriteAnswer::kNo:
      return Decision::kSkip;
    case OverwriteAnswer::kNoToAll:
      skipExisting_ = true;
      return Decision::kSkip;
    case OverwriteAnswer::kCancel:
      return Decision::kEnd;
    case OverwriteAnswer::kYes:
    default:
      return Decision::kWrite;
  }
}

bool ArchiveExtraction::OpenRoot() {
  if (rootTried_) return root_.valid();
  rootTried_ = true;
  // The walk itself answers false where a doubled separator stops it; then the folders below
  // the target are not made, as the walk leaves them.
  rootWalkOk_ = EnsureFileDir(targetDir_);
  root_.Reset(::open(targetDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_.valid()) rootErr_ = errno;
  return root_.valid();
}

// The folder that holds the entry's file: levels_[0 .. depth-1] below the target folder, opened
// without following symbolic links and created where missing. -1 after reporting why not.
int ArchiveExtraction::FolderFor(std::size_t depth) {
  if (!OpenRoot()) {
    Fail(ExtractFailure::Kind::kNotWritten,
         "the target folder cannot be made: " + SystemReason(rootErr_));
    return -1;
  }
  std::size_t keep = 0;
  while (keep < folders_.size() && keep < depth && folders_[keep].name == levels_[keep]) ++keep;
  folders_.resize(keep);

  int parent = keep == 0 ? root_.get() : folders_[keep - 1].fd.get();
  for (std::size_t i = keep; i < depth; ++i) {
    leaf_.assign(levels_[i]);
    int fd = ::openat(parent, leaf_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && rootWalkOk_) {
      if (::mkdirat(parent, leaf_.c_str(), 0777) == 0 || errno == EEXIST) {
        fd = ::openat(parent, leaf_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
    }
    if (fd < 0) {
      const int err = errno;
      struct stat st {};
      if (::fstatat(parent, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        Fail(ExtractFailure::Kind::kRefusedName,
             "a symbolic link inside the target folder is in the way: " + leaf_);
      } else {
        Fail(ExtractFailure::Kind::kNotWritten,
             "its folder cannot be made: " + leaf_ + ": " + SystemReason(err));
      }
      return -1;
    }
    folders_.push_back(OpenFolder{leaf_, FileHandle(fd)});
    parent = fd;
  }
  return parent;
}

// A new file is made by the test for its existence; only a name that is taken costs a second
// look, to tell a file that the overwrite policy rules on from anything else in the way.
bool ArchiveExtraction::CreateOrFindExisting(int dirFd, bool& exists, struct stat& st,
                                             OutputFile& out) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    out.fd.Reset(::openat(dirFd, leaf_.c_str(), kFlags, 0666));
    if (out.fd.valid()) {
      exists = false;
      return true;
    }
    if (errno != EEXIST) break;
    if (::fstatat(dirFd, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed again in between
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      Fail(ExtractFailure::Kind::kRefusedName,
           "a symbolic link inside the target folder is in the way");
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      Fail(ExtractFailure::Kind::kNotWritten, "a folder of that name is in the way");
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      Fail(ExtractFailure::Kind::kNotWritten, "something other than a file is in the way");
      return false;
    }
    exists = true;
    return true;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemReason(errno));
  return false;
}

ArchiveExtraction::Step ArchiveExtraction::WriteEntry(const TgckEntry& entry) {
  const int dirFd = FolderFor(levels_.size() - 1);
  if (dirFd < 0) return Finish();
  leaf_.assign(levels_.back());

  OutputFile out;
  struct stat st {};
  bool exists = false;
  if (!CreateOrFindExisting(dirFd, exists, st, out)) return Finish();

  switch (DecideOverwrite(exists)) {
    case Decision::kSkip:
      ++summary_.skipped;
      return Step::kNext;
    case Decision::kEnd:
      return Step::kEnd;
    case Decision::kWrite:
      break;
  }

  if (exists && !OpenOutput(dirFd, leaf_, &st, out)) return Finish();
  const StoredBytes::Result copy = bytes_->CopyTo(out.fd.get(), entry.dataStart, entry.dataSize);
  if (copy.error != 0) {
    CommitOutput(dirFd, leaf_, out, false);
    Fail(ExtractFailure::Kind::kNotWritten, SystemReason(copy.error));
    return Finish();
  }
  if (!CommitOutput(dirFd, leaf_, out, true)) return Finish();
  if (copy.copied < entry.dataSize) {
    Fail(ExtractFailure::Kind::kIncomplete, "the archive holds " + std::to_string(copy.copied) +
                                                " of its " + std::to_string(entry.dataSize) +
                                                " bytes");
  } else {
    ++summary_.written;
  }
  return Finish();
}

bool ArchiveExtraction::OpenOutput(int dirFd, const std::string& leaf, const struct stat* existing,
                                   OutputFile& out) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (!existing) {
    out.fd.Reset(::openat(dirFd, leaf.c_str(), kFlags, 0666));
    if (!out.fd.valid()) Fail(ExtractFailure::Kind::kNotWritten, SystemReason(errno));
    return out.fd.valid();
  }
  // A file we could not have opened for writing is not ours to replace.
  if (::faccessat(dirFd, leaf.c_str(), W_OK, AT_EACCESS) != 0) {
    // Gone while the user was asked about it: it is written as a new file.
    if (errno == ENOENT) return OpenOutput(dirFd, leaf, nullptr, out);
    Fail(ExtractFailure::Kind::kNotWritten, SystemReason(errno));
    return false;
  }
  for (int attempt = 0; attempt < 100 && !out.fd.valid(); ++attempt) {
    out.tempName =
        ".tamwick-" + std::to_string(::getpid()) + "-" + std::to_string(++tempCounter_) + ".part";
    out.fd.Reset(::openat(dirFd, out.tempName.c_str(), kFlags, existing->st_mode & 0777));
    if (!out.fd.valid() && errno != EEXIST) break;
  }
  if (!out.fd.valid()) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemReason(errno));
    return false;
  }
  // The replacement keeps the old file's permissions, but never its set-id bits: the content
  // now comes from the archive.
  ::fchmod(out.fd.get(), existing->st_mode & 0777);
  return true;
}

// A complete replacement takes the old file's place; an unfinished one is removed. A new file
// that failed is removed too, so no cut-short file is left looking like a finished one.
bool ArchiveExtraction::CommitOutput(int dirFd, const std::string& leaf, OutputFile& out, bool ok) {
  const int closeErr = out.fd.Close() == 0 ? 0 : errno;
  const std::string& written = out.tempName.empty() ? leaf : out.tempName;
  if (!ok) {
    ::unlinkat(dirFd, written.c_str(), 0);
    return false;
  }
  if (closeErr != 0) {
    ::unlinkat(dirFd, written.c_str(), 0);
    Fail(ExtractFailure::Kind::kNotWritten, SystemReason(closeErr));
    return false;
  }
  if (!out.tempName.empty() && ::renameat(dirFd, out.tempName.c_str(), dirFd, leaf.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dirFd, out.tempName.c_str(), 0);
    Fail(ExtractFailure::Kind::kNotWritten, SystemReason(err));
    return false;
  }
  return true;
}

}  // namespace

ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host) {
  ExtractSummary summary;
  try {
    summary = ArchiveExtraction(archivePath, targetDir, host).Run();
  } catch (...) {
    host.EndArchive();
    throw;
  }
  host.EndArchive();
  return summary;
}

}  // namespace tamwick

// The repacker as its three sources hold it: the plan of the original and the folder
// (repacker_plan.cpp), the layout and the writing (repacker_write.cpp), the commands
// (repacker.cpp).
#pragma once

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
#include "archive/repack/repacker.h"
#include "archive/tgck/tgck_reader.h"
#include "archive/tgck/tgck_writer.h"
#include "sysutils/paths.h"

namespace tamwick::repack {

inline constexpr std::size_t kWindow = 1 << 20;

// A path below the folder ('/' between levels) split into its levels.
inline void SplitPath(std::string_view path, std::vector<std::string_view>& levels) {
  SplitLevels(path, '/', levels);
}

inline void JoinLevels(std::span<const std::string_view> levels, std::string& out) {
  tamwick::JoinLevels(levels, '/', out);
}

// Why a read failed: the system's reason, or an end that came early.
inline std::string ReadProblem(SystemError error) {
  return error != 0 ? SystemErrorText(error) : std::string("it ended early");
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
  void PlanMissing(std::int32_t index, const HeldBytes& held, Planned& planned);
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

}  // namespace tamwick::repack

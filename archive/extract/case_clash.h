// The letter-case clash detector of one extraction: the files this run put in place, by the
// identity the file system gives them and by their path with letter case folded, and the ruling
// on a name found taken by one of them under another spelling. On a folder that does not tell
// letter case apart the two spellings are one name, and writing would merge two entries into one
// file; a folder that tells them apart never refuses, as the ruling goes by what the file system
// says the name leads to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/extract/written_files.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick {

class CaseClash {
 public:
  // `targetDir` ends with the host separator; `reader` is the extraction's, read again for the
  // names of earlier entries.
  CaseClash(const std::string& targetDir, TgckReader& reader);

  // A hash of a path below the target with letter case folded; of a target path.
  std::uint64_t FoldedBelow(std::string_view below);
  std::uint64_t FoldedPath(std::string_view path) {
    return FoldedBelow(path.substr(targetDir_.size()));
  }

  // The identity table: a file put in place for the entry that begins at `entryPosition`; one
  // that was replaced (its identity may be given again); the entry whose file has an identity.
  void Written(const FileIdentity& identity, std::uint64_t foldedPath, std::int64_t entryPosition);
  void Replaced(const FileIdentity& identity) { written_.Remove(identity); }
  std::optional<std::int64_t> WrittenFor(const FileIdentity& identity) const {
    return written_.Find(identity);
  }
  // Whether a file was written under a path with that folded hash: a candidate only, as other
  // paths may share it.
  bool MayHaveWritten(std::uint64_t foldedPath) const {
    return written_.FindFolded(foldedPath).has_value();
  }

  // The target path of the entry that begins at `entryPosition`, and its levels; empty when its
  // name cannot be read again or names no file.
  struct Earlier {
    std::string path;
    std::vector<std::string> levels;
  };
  std::optional<Earlier> EarlierAt(std::int64_t entryPosition);

  // The ruling on an entry whose target path (of `levels`) found `probe`. `foldersLeft`: the
  // target was entered elsewhere to read a listing, and the entry's folder is to be entered again
  // before anything else is done there.
  struct Ruling {
    bool clash = false;
    bool foldersLeft = false;
    std::string earlierPath;  // of a clash: the earlier entry's target path
  };
  Ruling Rule(const FileProbe& probe, const std::string& path,
              std::span<const std::string_view> levels, TargetFolder& target);

 private:
  Ruling RuleByListing(const std::string& path, std::span<const std::string_view> levels,
                       TargetFolder& target);
  static bool OwnSpellingListed(std::span<const std::string_view> levels,
                                const std::vector<std::string>& earlier, TargetFolder& target);

  const std::string& targetDir_;
  TgckReader& reader_;
  WrittenFiles written_;
  // Reused, so that folding a path costs no allocation.
  std::string folded_;
  std::u16string earlierName16_;
  std::string earlierName_;
  std::vector<std::string_view> earlierLevels_;
};

}  // namespace tamwick

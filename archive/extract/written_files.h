// The files one extraction has put in place, each with where its entry begins in the archive:
// by the identity the file system gives them, so that a name found taken by one of them is
// known as written by this very run, whatever spelling of the name led there; and by their path
// with letter case folded, for a file system whose identities follow the spelling (FAT through
// FUSE), where the folder itself then tells whether the spelling led to the earlier file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/disk/disk.h"

namespace tamwick {

class WrittenFiles {
 public:
  // `entryPosition` lies inside the archive, which a 32-bit position reaches. `foldedPath` is
  // a hash of the file's path below the target with letter case folded.
  void Add(const FileIdentity& identity, std::uint64_t foldedPath, std::int64_t entryPosition);
  // The file is no longer ours to know: it was replaced, and its identity may be given again.
  void Remove(const FileIdentity& identity);
  std::optional<std::int64_t> Find(const FileIdentity& identity) const;
  // The last file written whose folded path has that hash: a candidate only, as other paths may
  // share it.
  std::optional<std::int64_t> FindFolded(std::uint64_t foldedPath) const;

 private:
  // Sixteen bytes a file, in one table probed in a line: archives of millions of files stay
  // within tens of megabytes, without an allocation per file.
  class Table {
   public:
    void Put(std::uint64_t key, std::uint32_t tag, std::uint32_t position);
    void Forget(std::uint64_t key, std::uint32_t tag);
    std::optional<std::int64_t> Get(std::uint64_t key, std::uint32_t tag) const;

   private:
    struct Slot {
      std::uint64_t key = 0;
      std::uint32_t tag = 0;  // never 0 for a taken slot
      std::uint32_t position = 0;
    };
    static constexpr std::uint32_t kRemoved = UINT32_MAX;

    std::size_t SlotOf(std::uint64_t key, std::uint32_t tag) const;
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  std::uint32_t VolumeTag(std::uint64_t volume) const;  // 0 for a volume not met yet

  Table files_;                         // tagged with 1 + the volume's place in volumes_
  Table paths_;                         // tagged with 1
  std::vector<std::uint64_t> volumes_;  // a run meets one or a few
};

}  // namespace tamwick

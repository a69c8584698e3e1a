// The files one extraction has put in place, by the identity the file system gives them, each
// with where its entry begins in the archive: a name found taken by one of them was written by
// this very run, whatever spelling of the name led there.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/target_folder.h"

namespace tamwick {

class WrittenFiles {
 public:
  // `entryPosition` lies inside the archive, which a 32-bit position reaches.
  void Add(const FileIdentity& identity, std::int64_t entryPosition);
  // The file is no longer ours to know: it was replaced, and its identity may be given again.
  void Remove(const FileIdentity& identity);
  std::optional<std::int64_t> Find(const FileIdentity& identity) const;

 private:
  // Sixteen bytes a file, in one table probed in a line: archives of millions of files stay
  // within tens of megabytes, without an allocation per file.
  struct Slot {
    std::uint64_t file = 0;
    std::uint32_t volume = 0;  // 1 + the volume's place in volumes_; 0 for an empty slot
    std::uint32_t position = 0;
  };
  static constexpr std::uint32_t kRemoved = UINT32_MAX;

  std::uint32_t VolumeTag(std::uint64_t volume) const;  // 0 for a volume not met yet
  std::size_t SlotOf(std::uint64_t file, std::uint32_t volume) const;
  void Grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<std::uint64_t> volumes_;  // a run meets one or a few
};

}  // namespace tamwick

/*
 * Remembers the entry position of files written, in a hash table with open addressing keyed by
 * volume and file. VolumeTag numbers the volumes from 1, so that 0 can mark an empty slot. Add,
 * Remove and Find all go through SlotOf, which needs a table with at least one empty slot to end
 * its search; Add grows the table beforehand to keep that true.
 */
#include "archive/written_files.h"

#include <algorithm>

namespace tamwick {
namespace {

constexpr std::size_t kFirstSize = 64;

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

}  // namespace

std::uint32_t WrittenFiles::VolumeTag(std::uint64_t volume) const {
  const auto found = std::find(volumes_.begin(), volumes_.end(), volume);
  return found == volumes_.end() ? 0 : static_cast<std::uint32_t>(found - volumes_.begin()) + 1;
}

// The slot that holds the file, or the empty one where it would go.
std::size_t WrittenFiles::SlotOf(std::uint64_t file, std::uint32_t volume) const {
  const std::size_t mask = slots_.size() - 1;
  // Slots are compared by both fields, so two files with the same hash only cost extra steps.
  std::size_t i = Mix(file ^ (std::uint64_t{volume} << 48)) & mask;
  while (slots_[i].volume != 0 && (slots_[i].file != file || slots_[i].volume != volume)) {
    i = (i + 1) & mask;
  }
  return i;
}

void WrittenFiles::Grow() {
  std::vector<Slot> old(std::max(kFirstSize, slots_.size() * 2));
  old.swap(slots_);
  for (const Slot& slot : old) {
    // A file's place depends on the table's size, so each is placed anew. Removed ones move too,
    // which keeps used_ right.
    if (slot.volume != 0) slots_[SlotOf(slot.file, slot.volume)] = slot;
  }
}

void WrittenFiles::Add(const FileIdentity& identity, std::int64_t entryPosition) {
  if (!identity.known()) return;
  // Grows beyond three quarters: 64 slots take 48 files, and the 49th makes 196 > 192. This comes
  // before SlotOf because Grow moves the slots.
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  std::uint32_t volume = VolumeTag(identity.volume);
  if (volume == 0) {
    volumes_.push_back(identity.volume);
    volume = static_cast<std::uint32_t>(volumes_.size());
  }
  Slot& slot = slots_[SlotOf(identity.file, volume)];
  // A file added again, even after Remove, reuses its slot and is not counted twice.
  if (slot.volume == 0) ++used_;
  slot = Slot{identity.file, volume, static_cast<std::uint32_t>(entryPosition)};
}

// The slot stays taken, so that the files placed after it are still found.
void WrittenFiles::Remove(const FileIdentity& identity) {
  const std::uint32_t volume = VolumeTag(identity.volume);
  // Without a tag the table may still have no slots, so SlotOf must not run.
  if (volume == 0) return;
  Slot& slot = slots_[SlotOf(identity.file, volume)];
  if (slot.volume != 0) slot.position = kRemoved;
}

std::optional<std::int64_t> WrittenFiles::Find(const FileIdentity& identity) const {
  const std::uint32_t volume = VolumeTag(identity.volume);
  if (!identity.known() || volume == 0) return std::nullopt;
  const Slot& slot = slots_[SlotOf(identity.file, volume)];
  if (slot.volume == 0 || slot.position == kRemoved) return std::nullopt;
  return slot.position;
}

}  // namespace tamwick

/*
 * Remembers at which archive position the entry of a written file begins, in two open-addressing
 * hash tables, one keyed by file identity and one by folded path hash. Add feeds both, Remove
 * touches the identity table alone, and each lookup reads one. Volumes are first turned into small
 * tags, so a slot needs no full volume number.
 */
#include "archive/extract/written_files.h"

#include <algorithm>

namespace tamwick {
namespace {

// A power of two, and Grow only doubles it, since SlotOf uses size minus one as a bit mask.
constexpr std::size_t kFirstSize = 64;

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

}  // namespace

// The slot that holds the key, or the empty one where it would go.
std::size_t WrittenFiles::Table::SlotOf(std::uint64_t key, std::uint32_t tag) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = Mix(key ^ (std::uint64_t{tag} << 48)) & mask;
  // Ends only because Put keeps a quarter of the slots empty; the table must not have zero slots
  // here.
  while (slots_[i].tag != 0 && (slots_[i].key != key || slots_[i].tag != tag)) {
    i = (i + 1) & mask;
  }
  return i;
}

void WrittenFiles::Table::Grow() {
  std::vector<Slot> old(std::max(kFirstSize, slots_.size() * 2));
  old.swap(slots_);
  // Forgotten slots move too, so used_ stays right without a recount.
  for (const Slot& slot : old) {
    if (slot.tag != 0) slots_[SlotOf(slot.key, slot.tag)] = slot;
  }
}

void WrittenFiles::Table::Put(std::uint64_t key, std::uint32_t tag, std::uint32_t position) {
  // With 64 slots the 48th key still fits (192 > 192 is false) and the 49th doubles the table; an
  // empty table grows at once.
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  Slot& slot = slots_[SlotOf(key, tag)];
  if (slot.tag == 0) ++used_;
  slot = Slot{key, tag, position};
}

// The slot stays taken, so that the keys placed after it are still found.
void WrittenFiles::Table::Forget(std::uint64_t key, std::uint32_t tag) {
  if (slots_.empty()) return;
  Slot& slot = slots_[SlotOf(key, tag)];
  if (slot.tag != 0) slot.position = kRemoved;
}

std::optional<std::int64_t> WrittenFiles::Table::Get(std::uint64_t key, std::uint32_t tag) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[SlotOf(key, tag)];
  if (slot.tag == 0 || slot.position == kRemoved) return std::nullopt;
  return slot.position;
}

std::uint32_t WrittenFiles::VolumeTag(std::uint64_t volume) const {
  const auto found = std::find(volumes_.begin(), volumes_.end(), volume);
  return found == volumes_.end() ? 0 : static_cast<std::uint32_t>(found - volumes_.begin()) + 1;
}

void WrittenFiles::Add(const FileIdentity& identity, std::uint64_t foldedPath,
                       std::int64_t entryPosition) {
  const auto position = static_cast<std::uint32_t>(entryPosition);
  // Comes before the identity check, so a file without a known identity is still found by path.
  paths_.Put(foldedPath, 1, position);
  if (!identity.known()) return;
  std::uint32_t volume = VolumeTag(identity.volume);
  if (volume == 0) {
    volumes_.push_back(identity.volume);
    volume = static_cast<std::uint32_t>(volumes_.size());
  }
  files_.Put(identity.file, volume, position);
}

void WrittenFiles::Remove(const FileIdentity& identity) {
  const std::uint32_t volume = VolumeTag(identity.volume);
  if (volume != 0) files_.Forget(identity.file, volume);
}

std::optional<std::int64_t> WrittenFiles::Find(const FileIdentity& identity) const {
  const std::uint32_t volume = VolumeTag(identity.volume);
  if (!identity.known() || volume == 0) return std::nullopt;
  return files_.Get(identity.file, volume);
}

std::optional<std::int64_t> WrittenFiles::FindFolded(std::uint64_t foldedPath) const {
  return paths_.Get(foldedPath, 1);
}

}  // namespace tamwick

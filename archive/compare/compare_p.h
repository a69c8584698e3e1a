// The two sources of a comparison as compare.cpp holds them: one fixed record per entry, every
// path once in blocks that never move, and readers of the files' bytes, one per thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/compare/compare.h"
#include "archive/disk/disk.h"
#include "archive/tgck/entry_selection.h"

namespace tamwick::compare {

enum class ItemKind : std::uint8_t {
  kFile,
  kIncomplete,  // an entry whose bytes the archive holds in part; `hash` holds how many
  kRefused,     // a name extraction refuses; `reason` is its NameVerdict
  kLink,        // in a folder: a link, never followed
  kSpecial,     // in a folder: a device, a pipe, a socket
  kFailed,      // in a folder: a name that could not be looked at; `start` is the error
  kTooLong,     // in a folder: a path longer than a record holds (kLongestPath)
};

inline constexpr std::size_t kLongestPath = 0xFFFF;

// Which entry of a path decides it.
enum class Role : std::uint8_t {
  kWinner,    // the file extraction leaves at its path
  kShadowed,  // an earlier entry of a name the archive repeats: replaced by a later one
  kClash,     // another spelling of a taken path, where letter case is not told apart
};

inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Item {
  const char* name = nullptr;  // the key, then the path as spelled when `shownLength` is not 0
  std::int64_t start = 0;      // where an entry's bytes start in its archive
  std::uint64_t size = 0;
  std::uint64_t hash = 0;   // a moved file's candidate: its bytes' hash; unreadable: the error
  std::int32_t entry = -1;  // counted from 0 in directory order; -1 in a folder
  std::uint32_t partner = kNone;  // the item of the other side at its path, or moved from
  std::uint16_t keyLength = 0;
  std::uint16_t shownLength = 0;
  ItemKind kind = ItemKind::kFile;
  std::uint8_t reason = 0;
  Role role = Role::kWinner;
  CompareState state = CompareState::kSame;

  std::string_view key() const { return {name, keyLength}; }
  std::string_view shown() const {
    return shownLength == 0 ? key() : std::string_view(name + keyLength, shownLength);
  }
  bool Compared() const { return kind == ItemKind::kFile || kind == ItemKind::kIncomplete; }
};

// Paths in blocks of a megabyte: one allocation for thousands of them, and none ever moves.
class NameBlocks {
 public:
  const char* Add(std::string_view key, std::string_view shown);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

// In blocks, which grow without copying what is held: a walk does not know its count ahead.
using Items = std::deque<Item>;

struct Side {
  std::string path;
  bool archive = false;
  Items items;
  NameBlocks names;
};

// Reads one file of a side at a time, from its start. One per thread.
class SideReader {
 public:
  virtual ~SideReader() = default;
  // 0 when the item's file is open; else the system's error, or kGone.
  virtual SystemError Open(const Item& item) = 0;
  virtual ArchiveFile::ReadResult Read(void* dst, std::size_t size) = 0;
};

// A folder's file that is no longer a file by that name.
inline constexpr SystemError kGone = -1;

// Reads `path` (an archive or a folder) into `side`: its entries in directory order, or its
// files in the order of the walk. Returns why it cannot be read, its path named; empty when it
// could.
std::string LoadSide(const std::string& path, bool caseInsensitive, EntrySelection* selection,
                     Disk& disk, Side& side);

// A reader of the side's files; null when the source cannot be opened again.
std::unique_ptr<SideReader> ReaderOf(const Side& side, Disk& disk);

}  // namespace tamwick::compare

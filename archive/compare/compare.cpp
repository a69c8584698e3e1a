#include "archive/compare/compare.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>

#include "archive/compare/compare_p.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/tgck_reader.h"
#include "sysutils/display_text.h"

namespace tamwick {
namespace {

using compare::Item;
using compare::ItemKind;
using compare::Items;
using compare::kNone;
using compare::Role;
using compare::Side;
using compare::SideReader;

constexpr std::size_t kWindow = 256 << 10;
constexpr int kMostCompareJobs = 16;
// A lone file that could not be read whole: no candidate for a move.
constexpr std::uint32_t kUnhashed = kNone - 1;

// Moves `at` to the next item of `items` that speaks for its path (the winner of a repeated
// name); false when none is left among those compared.
bool NextWinner(const Items& items, std::size_t& at) {
  while (at < items.size() && items[at].Compared() && items[at].role != Role::kWinner) ++at;
  return at < items.size() && items[at].Compared();
}

// What went wrong with one side's file in a pair, kept in the item of the second side.
std::uint64_t Failure(int side, SystemError error) {
  return std::uint64_t(side) << 32 | static_cast<std::uint32_t>(error);
}

std::string FailureText(std::uint64_t failure) {
  const auto error = static_cast<SystemError>(static_cast<std::uint32_t>(failure));
  if (error == compare::kGone) return "cannot be read: it is no longer a file";
  return "cannot be read: " + SystemErrorText(error);
}

// One thread's readers of both sides and its buffers.
struct Worker {
  std::unique_ptr<SideReader> readers[2];
  std::vector<char> bytes[2];
};

enum class Bytes { kEqual, kDiffer, kFailed };

// An order in which equal keys follow one another in directory order (a folder's spellings in
// byte order), and what is not compared comes last.
bool Before(const Item& a, const Item& b) {
  if (a.Compared() != b.Compared()) return a.Compared();
  if (const int c = a.key().compare(b.key()); c != 0) return c < 0;
  if (a.entry != b.entry) return a.entry < b.entry;
  return a.shown() < b.shown();
}

// 64-bit words mixed in by multiplication: quick, and only a pointer to candidates, which are
// confirmed byte for byte.
std::uint64_t Mix(std::uint64_t hash, const char* data, std::size_t size) {
  constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    hash = (hash ^ word) * kPrime;
    hash ^= hash >> 29;
  }
  for (; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * kPrime;
  return hash;
}

class Comparison {
 public:
  Comparison(const CompareRequest& request, CompareHost& host, Disk& disk)
      : request_(request), host_(host), disk_(disk) {}

  CompareSummary Run();

 private:
  void Settle(Side& side);
  void SettleGroup(Side& side, std::size_t from, std::size_t to);
  void Match();
  void Pair(Item& a, std::uint32_t ai, Item& b, std::uint32_t bi);
  void CompareFiles(Worker& worker, std::size_t index);
  void FindMoves();
  std::vector<std::uint64_t> OfSharedSizes(const std::vector<std::uint32_t> (&lone)[2]);
  void PairMoves(const std::vector<std::uint64_t>& wanted);
  void HashFile(Worker& worker, int side, std::uint32_t index);
  bool MoveTo(Worker& worker, std::uint32_t added, const std::vector<std::uint32_t>& removed);
  template <typename Work>
  void InParallel(std::size_t count, Work work, bool counted = false);
  bool OpenWorker(Worker& worker);
  Bytes SameBytes(Worker& worker, const Item& a, const Item& b, std::uint64_t& failure);
  void Tell();
  void TellItem(const Item& item, int side);
  void TellRefused(const Side& side, int which);
  void Told(CompareDifference& difference);
  bool Stopped();

  const CompareRequest& request_;
  CompareHost& host_;
  Disk& disk_;
  Side sides_[2];
  CompareSummary summary_;
  std::atomic<bool> stop_{false};
};

bool Comparison::Stopped() {
  if (!stop_ && host_.Stop()) stop_ = true;
  return stop_;
}

CompareSummary Comparison::Run() {
  const std::string* paths[2] = {&request_.first, &request_.second};
  for (int s = 0; s < 2 && summary_.unusable.empty(); ++s) {
    summary_.unusable = compare::LoadSide(*paths[s], request_.caseInsensitive, request_.selection,
                                          disk_, sides_[s]);
  }
  summary_.firstIsArchive = sides_[0].archive;
  summary_.secondIsArchive = sides_[1].archive;
  if (!summary_.unusable.empty()) return summary_;
  Settle(sides_[0]);
  Settle(sides_[1]);
  Match();
  InParallel(
      sides_[1].items.size(), [this](Worker& worker, std::size_t i) { CompareFiles(worker, i); },
      true);
  if (!Stopped()) host_.Compared(sides_[1].items.size(), sides_[1].items.size());
  if (!Stopped()) FindMoves();
  if (!summary_.unusable.empty()) return summary_;
  if (!Stopped()) Tell();
  summary_.stopped = stop_;
  return summary_;
}

// Sorts a side by key and rules, among the entries of one path, which one extraction leaves.
void Comparison::Settle(Side& side) {
  std::sort(side.items.begin(), side.items.end(), Before);
  std::size_t from = 0;
  const std::size_t end = side.items.size();
  while (from < end && side.items[from].Compared()) {
    std::size_t to = from + 1;
    while (to < end && side.items[to].Compared() &&
           side.items[to].key() == side.items[from].key()) {
      ++to;
    }
    if (to - from > 1) SettleGroup(side, from, to);
    from = to;
  }
}

// The first spelling takes the path; of its entries the last one stays on disk. Another
// spelling is refused where letter case is not told apart.
void Comparison::SettleGroup(Side& side, std::size_t from, std::size_t to) {
  const std::string_view spelling = side.items[from].shown();
  std::size_t winner = from;
  for (std::size_t i = from; i < to; ++i) {
    if (side.items[i].shown() == spelling) winner = i;
  }
  for (std::size_t i = from; i < to; ++i) {
    Item& item = side.items[i];
    if (i == winner) continue;
    item.role = item.shown() == spelling ? Role::kShadowed : Role::kClash;
    item.partner = static_cast<std::uint32_t>(winner);
  }
}

// Walks both sides' winners in key order: a path on one side only is added or removed, a path
// on both is changed when the sizes differ and left for its bytes to decide when they match.
void Comparison::Match() {
  Items& a = sides_[0].items;
  Items& b = sides_[1].items;
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    const bool inA = NextWinner(a, i);
    const bool inB = NextWinner(b, j);
    if (!inA && !inB) break;
    const int order = !inA ? 1 : !inB ? -1 : a[i].key().compare(b[j].key());
    if (order < 0) {
      if (a[i].kind == ItemKind::kFile) a[i].state = CompareState::kRemoved;
      ++i;
    } else if (order > 0) {
      if (b[j].kind == ItemKind::kFile) b[j].state = CompareState::kAdded;
      ++j;
    } else {
      Pair(a[i], static_cast<std::uint32_t>(i), b[j], static_cast<std::uint32_t>(j));
      ++i;
      ++j;
    }
  }
}

void Comparison::Pair(Item& a, std::uint32_t ai, Item& b, std::uint32_t bi) {
  a.partner = bi;
  b.partner = ai;
  if (a.kind != ItemKind::kFile || b.kind != ItemKind::kFile) return;  // told as incomplete
  if (a.size != b.size) b.state = CompareState::kChanged;
}

bool Comparison::OpenWorker(Worker& worker) {
  for (int s = 0; s < 2; ++s) {
    worker.readers[s] = compare::ReaderOf(sides_[s], disk_);
    if (!worker.readers[s]) return false;
    worker.bytes[s].resize(kWindow);
  }
  return true;
}

// `work(worker, i)` for every i below `count`, on up to `jobs` threads; the calling thread is
// one of them and the only one that asks the host whether to stop.
template <typename Work>
void Comparison::InParallel(std::size_t count, Work work, bool counted) {
  std::atomic<std::size_t> next{0};
  const auto run = [&](Worker& worker, bool asks) {
    for (std::size_t i = next++; i < count; i = next++) {
      if (asks && counted) host_.Compared(i, count);
      if (asks ? Stopped() : stop_.load()) return;
      work(worker, i);
    }
  };
  const auto jobs = static_cast<std::size_t>(std::clamp(request_.jobs, 1, kMostCompareJobs));
  std::vector<Worker> workers(std::min(jobs, std::max<std::size_t>(count, 1)));
  for (std::size_t t = 0; t < workers.size(); ++t) {
    if (OpenWorker(workers[t])) continue;
    if (t == 0) {
      summary_.unusable = "cannot open the sources again: " + DisplayText(request_.first) + ", " +
                          DisplayText(request_.second);
      stop_ = true;
      return;
    }
    workers.resize(t);  // fewer threads, then
  }
  std::vector<std::jthread> threads;
  for (std::size_t t = 1; t < workers.size(); ++t) {
    threads.emplace_back([&run, &workers, t] { run(workers[t], false); });
  }
  run(workers[0], true);
}

// Reads a pair of files of one size side by side, as far as the first difference.
Bytes Comparison::SameBytes(Worker& worker, const Item& a, const Item& b, std::uint64_t& failure) {
  const Item* items[2] = {&a, &b};
  for (int s = 0; s < 2; ++s) {
    if (const SystemError error = worker.readers[s]->Open(*items[s]); error != 0) {
      failure = Failure(s, error);
      return Bytes::kFailed;
    }
  }
  for (std::uint64_t done = 0; done < a.size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, a.size - done));
    for (int s = 0; s < 2; ++s) {
      const ArchiveFile::ReadResult read = worker.readers[s]->Read(worker.bytes[s].data(), n);
      if (read.error != 0) {
        failure = Failure(s, read.error);
        return Bytes::kFailed;
      }
      if (read.got != n) return Bytes::kDiffer;  // a file that got shorter
    }
    if (std::memcmp(worker.bytes[0].data(), worker.bytes[1].data(), n) != 0) return Bytes::kDiffer;
    done += n;
    if (stop_) return Bytes::kDiffer;
  }
  return Bytes::kEqual;
}

void Comparison::CompareFiles(Worker& worker, std::size_t index) {
  Item& b = sides_[1].items[index];
  if (b.partner == kNone || b.role != Role::kWinner || b.kind != ItemKind::kFile ||
      b.state != CompareState::kSame) {
    return;
  }
  const Item& a = sides_[0].items[b.partner];
  if (a.kind != ItemKind::kFile) return;
  std::uint64_t failure = 0;
  switch (SameBytes(worker, a, b, failure)) {
    case Bytes::kEqual:
      break;
    case Bytes::kDiffer:
      b.state = CompareState::kChanged;
      break;
    case Bytes::kFailed:
      b.state = CompareState::kUnreadable;
      b.hash = failure;
      break;
  }
}

void Comparison::HashFile(Worker& worker, int side, std::uint32_t index) {
  Item& item = sides_[side].items[index];
  SideReader& reader = *worker.readers[side];
  std::uint64_t hash = 0;
  bool whole = reader.Open(item) == 0;
  for (std::uint64_t done = 0; whole && done < item.size && !stop_;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, item.size - done));
    const ArchiveFile::ReadResult read = reader.Read(worker.bytes[side].data(), n);
    whole = read.got == n;
    hash = Mix(hash, worker.bytes[side].data(), read.got);
    done += read.got;
  }
  item.hash = hash;
  // A file that cannot be read whole is no candidate: it stays added or removed.
  if (!whole) item.partner = kUnhashed;
}

// Files that only one side has, of a size that a file only the other side has: hashed, then
// paired byte for byte, each added file with the first removed one (in path order) it equals.
void Comparison::FindMoves() {
  std::vector<std::uint32_t> lone[2];
  for (int s = 0; s < 2; ++s) {
    const CompareState state = s == 0 ? CompareState::kRemoved : CompareState::kAdded;
    const Items& items = sides_[s].items;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
      if (items[i].state == state && items[i].size > 0) lone[s].push_back(i);
    }
  }
  if (lone[0].empty() || lone[1].empty()) return;
  const std::vector<std::uint64_t> wanted = OfSharedSizes(lone);
  if (wanted.empty()) return;
  InParallel(wanted.size(), [this, &wanted](Worker& worker, std::size_t at) {
    HashFile(worker, static_cast<int>(wanted[at] >> 63), static_cast<std::uint32_t>(wanted[at]));
  });
  if (!Stopped() && summary_.unusable.empty()) PairMoves(wanted);
}

// The lone files whose size a lone file of the other side has, each as its side in the top bit
// and its item: only those are read.
std::vector<std::uint64_t> Comparison::OfSharedSizes(const std::vector<std::uint32_t> (&lone)[2]) {
  std::vector<std::uint64_t> sizes[2];
  for (int s = 0; s < 2; ++s) {
    for (const std::uint32_t i : lone[s]) sizes[s].push_back(sides_[s].items[i].size);
    std::sort(sizes[s].begin(), sizes[s].end());
  }
  std::vector<std::uint64_t> wanted;
  for (int s = 0; s < 2; ++s) {
    for (const std::uint32_t i : lone[s]) {
      const std::uint64_t size = sides_[s].items[i].size;
      if (std::binary_search(sizes[1 - s].begin(), sizes[1 - s].end(), size)) {
        wanted.push_back(std::uint64_t(s) << 63 | i);
      }
    }
  }
  return wanted;
}

void Comparison::PairMoves(const std::vector<std::uint64_t>& wanted) {
  Items& a = sides_[0].items;
  std::vector<std::uint32_t> removed;
  for (const std::uint64_t w : wanted) {
    const auto i = static_cast<std::uint32_t>(w);
    if ((w >> 63) == 0 && a[i].partner == kNone) removed.push_back(i);
  }
  std::sort(removed.begin(), removed.end(), [&a](std::uint32_t x, std::uint32_t y) {
    return a[x].size != a[y].size   ? a[x].size < a[y].size
           : a[x].hash != a[y].hash ? a[x].hash < a[y].hash
                                    : x < y;
  });
  Worker worker;
  if (!OpenWorker(worker)) {
    summary_.unusable = "cannot open the sources again: " + DisplayText(request_.first) + ", " +
                        DisplayText(request_.second);
    return;
  }
  for (const std::uint64_t w : wanted) {
    const auto i = static_cast<std::uint32_t>(w);
    if ((w >> 63) == 0 || sides_[1].items[i].partner != kNone) continue;
    if (Stopped()) return;
    MoveTo(worker, i, removed);
  }
}

bool Comparison::MoveTo(Worker& worker, std::uint32_t added,
                        const std::vector<std::uint32_t>& removed) {
  Item& b = sides_[1].items[added];
  Items& a = sides_[0].items;
  auto at =
      std::lower_bound(removed.begin(), removed.end(), b, [&a](std::uint32_t x, const Item& y) {
        return a[x].size != y.size ? a[x].size < y.size : a[x].hash < y.hash;
      });
  for (; at != removed.end() && a[*at].size == b.size && a[*at].hash == b.hash; ++at) {
    Item& from = a[*at];
    if (from.state != CompareState::kRemoved) continue;
    std::uint64_t failure = 0;
    if (SameBytes(worker, from, b, failure) != Bytes::kEqual) continue;
    from.state = CompareState::kMoved;
    from.partner = added;
    b.state = CompareState::kMoved;
    b.partner = *at;
    return true;
  }
  return false;
}

namespace {

// The count each state adds to, in the order of CompareState.
constexpr std::uint64_t CompareTotals::*kCountOf[] = {
    &CompareTotals::same,       &CompareTotals::added,     &CompareTotals::removed,
    &CompareTotals::changed,    &CompareTotals::moved,     &CompareTotals::refused,
    &CompareTotals::incomplete, &CompareTotals::unreadable};
static_assert(std::size(kCountOf) == static_cast<std::size_t>(CompareState::kUnreadable) + 1);

}  // namespace

void Comparison::Told(CompareDifference& difference) {
  ++(summary_.totals.*kCountOf[static_cast<std::size_t>(difference.state)]);
  if (difference.state != CompareState::kSame) host_.Difference(difference);
}

void Comparison::TellItem(const Item& item, int side) {
  CompareDifference d;
  d.side = side;
  d.name = item.shown();
  d.entry = side == 1 ? item.entry : -1;
  if (item.kind == ItemKind::kIncomplete) {
    d.state = CompareState::kIncomplete;
    d.reason = MissingBytes(HeldBytes{item.start, item.hash, item.size});
    return Told(d);
  }
  const Item* other = item.partner >= kUnhashed || item.state == CompareState::kAdded
                          ? nullptr
                          : &sides_[1 - side].items[item.partner];
  d.state = item.state;
  if (side == 0) {
    if (item.state != CompareState::kRemoved) return;  // told with the second side's item
    d.oldSize = item.size;
    return Told(d);
  }
  d.newSize = item.size;
  if (other != nullptr) d.oldSize = other->size;
  if (item.state == CompareState::kMoved) d.oldName = other->shown();
  if (item.state == CompareState::kUnreadable) {
    d.side = static_cast<int>(item.hash >> 32);
    d.name = d.side == 0 ? other->shown() : item.shown();
    d.reason = FailureText(item.hash);
  }
  // A path whose first-side entry is incomplete is told by that entry alone.
  if (other != nullptr && other->kind == ItemKind::kIncomplete && d.state == CompareState::kSame) {
    return;
  }
  Told(d);
}

const char* FolderRefusal(ItemKind kind) {
  switch (kind) {
    case ItemKind::kLink:
      return "a symbolic link or junction, which is not followed";
    case ItemKind::kSpecial:
      return "not a regular file";
    case ItemKind::kTooLong:
      return "a path longer than the 65535 bytes a comparison holds";
    default:
      return "";
  }
}

// What no path of the other side is compared with: refused names, other spellings of a taken
// path, and what a folder holds besides files.
void Comparison::TellRefused(const Side& side, int which) {
  for (const Item& item : side.items) {
    if (item.Compared() && item.role != Role::kClash) continue;
    CompareDifference d;
    d.side = which;
    d.name = item.shown();
    d.entry = which == 1 ? item.entry : -1;
    d.state = CompareState::kRefused;
    if (item.role == Role::kClash) {
      d.reason = "the same name as " + DisplayText(side.items[item.partner].shown()) +
                 " except for letter case, which a folder that ignores it does not tell apart";
    } else if (item.kind == ItemKind::kRefused) {
      d.reason = RefusalReason(static_cast<NameVerdict>(item.reason));
    } else if (item.kind == ItemKind::kFailed) {
      d.state = CompareState::kUnreadable;
      d.reason = "cannot be read: " + SystemErrorText(static_cast<SystemError>(item.start));
    } else {
      d.reason = FolderRefusal(item.kind);
    }
    Told(d);
    if (Stopped()) return;
  }
}

// Every path in key order, the first side's before the second's at one key.
void Comparison::Tell() {
  const Items& a = sides_[0].items;
  const Items& b = sides_[1].items;
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    const bool inA = NextWinner(a, i);
    const bool inB = NextWinner(b, j);
    if (!inA && !inB) break;
    if (inA && (!inB || a[i].key() <= b[j].key())) {
      TellItem(a[i++], 0);
    } else {
      TellItem(b[j++], 1);
    }
    if (Stopped()) return;
  }
  TellRefused(sides_[0], 0);
  if (!Stopped()) TellRefused(sides_[1], 1);
}

}  // namespace

CompareSummary CompareSources(const CompareRequest& request, CompareHost& host, Disk& disk) {
  return Comparison(request, host, disk).Run();
}

void ChangedEntries::Difference(const CompareDifference& difference) {
  if (difference.side != 1 || difference.entry < 0) return;
  switch (difference.state) {
    case CompareState::kAdded:
    case CompareState::kChanged:
    case CompareState::kMoved:
    case CompareState::kIncomplete:
      break;
    default:
      return;
  }
  const auto index = static_cast<std::size_t>(difference.entry);
  if (picked_.size() <= index) picked_.resize(index + 1);
  if (!picked_[index]) ++count_;
  picked_[index] = true;
}

bool ChangedEntries::Selects(std::string_view) {
  return false;
}

bool ChangedEntries::SelectsEntry(std::int32_t index, std::string_view) {
  return index >= 0 && static_cast<std::size_t>(index) < picked_.size() && picked_[index];
}

}  // namespace tamwick

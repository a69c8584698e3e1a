#include "archive/search/search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive/disk/copy_window.h"
#include "archive/search/search_forms.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick {

std::string QueryProblem(const SearchQuery& query) {
  return search::QueryProblemText(query);
}

namespace {

using search::Fold;
using search::Needle;
using search::Reading;

constexpr std::size_t kWindow = CopyWindow::kSize;
// Kept before the bytes a window is searched from, for the line and the word edge before a hit,
// and after those it is searched to, for the hit itself and the line after it. Both even, so
// that every window starts at an even place of its entry, as UTF-16 code units do.
constexpr std::size_t kBefore = search::kLineContext;
constexpr std::size_t kAfter = kLongestSearch + search::kLineContext;

// The archive read through one buffer: small entries that lie together cost one read between
// them, and a large one a read a window.
class ArchiveWindow {
 public:
  ArchiveWindow() : buffer_(kWindow) {}

  // The bytes from `pos` up to `end`, a window's worth at most; fewer when the read failed.
  std::string_view At(ArchiveFile& archive, std::int64_t pos, std::int64_t end,
                      SystemError& error) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - pos, kWindow));
    const bool holds = pos >= start_ && pos + static_cast<std::int64_t>(want) <=
                                            start_ + static_cast<std::int64_t>(length_);
    if (!holds) {
      const auto ahead = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(kWindow), archive.Size() - pos));
      const ArchiveFile::ReadResult read = archive.ReadAt(pos, buffer_.data(), ahead);
      start_ = pos;
      length_ = read.got;
      error = read.error;
    }
    const std::size_t offset = static_cast<std::size_t>(pos - start_);
    return {buffer_.data() + offset, std::min(want, length_ - offset)};
  }

 private:
  std::vector<char> buffer_;
  std::int64_t start_ = 0;
  std::size_t length_ = 0;
};

struct Candidate {
  std::size_t at;  // in the window
  std::size_t needle;
};

// One entry's search, window after window.
class EntrySearch {
 public:
  EntrySearch(const std::vector<Needle>& needles, const SearchQuery& query, ArchiveFile& archive,
              ArchiveWindow& window, std::array<std::vector<char>, search::kFolds>& folded,
              SearchListener& listener)
      : needles_(needles),
        query_(query),
        archive_(archive),
        window_(window),
        folded_(folded),
        listener_(listener) {}

  // False when a stop was asked for.
  bool Run(SearchHit& hit, const HeldBytes& bytes, std::uint64_t& hits);

 private:
  void Find(std::string_view window, std::size_t from, std::size_t limit);
  void Scan(std::string_view hay, std::size_t from, std::size_t limit, std::size_t first);
  bool Report(std::string_view window, std::uint64_t place, SearchHit& hit, std::uint64_t& hits);
  std::uint64_t LineOf(std::string_view window, std::uint64_t place, std::uint64_t at);
  bool Unreadable(const SearchHit& hit, SystemError error);

  const std::vector<Needle>& needles_;
  const SearchQuery& query_;
  ArchiveFile& archive_;
  ArchiveWindow& window_;
  std::array<std::vector<char>, search::kFolds>& folded_;
  SearchListener& listener_;
  std::int64_t start_ = 0;  // the entry's first byte in the archive
  Reading reading_ = Reading::kBinary;
  std::vector<Candidate> candidates_;
  std::uint64_t lineEnds_ = 0;   // line ends before `countedTo_`
  std::uint64_t countedTo_ = 0;  // in the entry
};

bool EntrySearch::Run(SearchHit& hit, const HeldBytes& bytes, std::uint64_t& hits) {
  start_ = bytes.start;
  std::uint64_t place = 0;  // of the window's first byte, in the entry
  std::uint64_t from = 0;   // hits start here or later
  for (bool first = true;; first = false) {
    if (listener_.StopRequested()) return false;
    SystemError error = 0;
    const std::int64_t pos = start_ + static_cast<std::int64_t>(place);
    const std::string_view window =
        window_.At(archive_, pos, start_ + static_cast<std::int64_t>(bytes.held), error);
    if (window.size() < std::min<std::uint64_t>(bytes.held - place, kWindow)) {
      return Unreadable(hit, error);
    }
    if (first) reading_ = search::ReadingOf(window);
    const bool last = place + window.size() == bytes.held;
    const std::uint64_t limit = last ? bytes.held : place + window.size() - kAfter;
    Find(window, static_cast<std::size_t>(from - place), static_cast<std::size_t>(limit - place));
    if (!Report(window, place, hit, hits)) return true;
    if (last) return true;
    from = limit;
    place = limit - kBefore;
  }
}

bool EntrySearch::Unreadable(const SearchHit& hit, SystemError error) {
  SearchNotice notice;
  notice.kind = SearchNotice::Kind::kUnreadable;
  notice.index = hit.index;
  notice.name = hit.name;
  notice.detail = error != 0 ? SystemErrorText(error) : "the archive ended before its bytes";
  listener_.Notice(notice);
  return true;
}

// The hits that start in [from, limit) of the window, in the order of their places.
void EntrySearch::Find(std::string_view window, std::size_t from, std::size_t limit) {
  candidates_.clear();
  const auto alike = [](const Needle& a, const Needle& b) {
    return a.fold == b.fold && a.key == b.key;
  };
  for (std::size_t n = 0; n < needles_.size(); ++n) {
    const Needle& needle = needles_[n];
    const auto earlier = needles_.begin() + static_cast<std::ptrdiff_t>(n);
    // Needles alike are looked for in one pass, that of the first of them.
    if (std::any_of(needles_.begin(), earlier, [&](const Needle& e) { return alike(e, needle); })) {
      continue;
    }
    const char* hay = window.data();
    if (needle.fold != Fold::kNone) {
      std::vector<char>& scratch = folded_[static_cast<int>(needle.fold)];
      if (scratch.size() < window.size()) scratch.resize(kWindow);
      // Each fold once a window, for every needle of that fold.
      if (std::none_of(needles_.begin(), earlier,
                       [&](const Needle& e) { return e.fold == needle.fold; })) {
        search::FoldInto(needle.fold, window.data(), window.size(), scratch.data());
      }
      hay = scratch.data();
    }
    Scan({hay, window.size()}, from, limit, n);
  }
  std::stable_sort(candidates_.begin(), candidates_.end(),
                   [](const Candidate& a, const Candidate& b) { return a.at < b.at; });
}

// One pass over `hay` for the key byte of needles_[first] and of every later needle alike.
void EntrySearch::Scan(std::string_view hay, std::size_t from, std::size_t limit,
                       std::size_t first) {
  const Needle& lead = needles_[first];
  std::size_t lowest = lead.keyAt, highest = lead.keyAt;
  for (std::size_t m = first; m < needles_.size(); ++m) {
    if (needles_[m].fold != lead.fold || needles_[m].key != lead.key) continue;
    lowest = std::min(lowest, needles_[m].keyAt);
    highest = std::max(highest, needles_[m].keyAt);
  }
  std::size_t q = from + lowest;
  const std::size_t end = std::min(hay.size(), limit + highest);
  while (q < end) {
    const void* found = std::memchr(hay.data() + q, lead.key, end - q);
    if (found == nullptr) return;
    q = static_cast<std::size_t>(static_cast<const char*>(found) - hay.data());
    for (std::size_t m = first; m < needles_.size(); ++m) {
      const Needle& needle = needles_[m];
      if (needle.fold != lead.fold || needle.key != lead.key || q < from + needle.keyAt) continue;
      const std::size_t at = q - needle.keyAt;
      const std::size_t length = needle.bytes.size();
      if (at < limit && at + length <= hay.size() &&
          std::memcmp(hay.data() + at, needle.bytes.data(), length) == 0) {
        candidates_.push_back({at, m});
      }
    }
    ++q;
  }
}

std::uint64_t EntrySearch::LineOf(std::string_view window, std::uint64_t place, std::uint64_t at) {
  // The bytes between the last count and this window were passed over without a hit: read again.
  std::array<char, 1 << 16> earlier;
  while (countedTo_ < place) {
    std::uint64_t stop = std::min<std::uint64_t>(place, countedTo_ + earlier.size());
    if (stop < place) stop &= ~std::uint64_t{1};
    const auto size = static_cast<std::size_t>(stop - countedTo_);
    const ArchiveFile::ReadResult read =
        archive_.ReadAt(start_ + static_cast<std::int64_t>(countedTo_), earlier.data(), size);
    lineEnds_ += search::LineEnds({earlier.data(), read.got}, countedTo_, reading_);
    countedTo_ = stop;
  }
  const auto first = static_cast<std::size_t>(countedTo_ - place);
  lineEnds_ += search::LineEnds(window.substr(first, static_cast<std::size_t>(at - countedTo_)),
                                countedTo_, reading_);
  countedTo_ = at;
  return lineEnds_ + 1;
}

// Tells the window's hits; false when the listener wants no more of this entry.
bool EntrySearch::Report(std::string_view window, std::uint64_t place, SearchHit& hit,
                         std::uint64_t& hits) {
  std::size_t lastAt = SIZE_MAX;
  for (const Candidate& candidate : candidates_) {
    const Needle& needle = needles_[candidate.needle];
    const std::size_t at = candidate.at;
    const std::size_t end = at + needle.bytes.size();
    if (at == lastAt) continue;
    if (needle.parity >= 0 && static_cast<int>((place + at) % 2) != needle.parity) continue;
    if (query_.wholeWord && search::TouchesWord(window, at, end, needle.form)) continue;
    lastAt = at;
    hit.offset = place + at;
    hit.length = needle.bytes.size();
    hit.form = needle.form;
    hit.text = reading_ != Reading::kBinary;
    if (hit.text) {
      hit.line = LineOf(window, place, hit.offset);
      search::LineAround(window, at, end, place == 0, reading_, hit);
    } else {
      hit.line = 0;
      hit.lineText.clear();
      hit.markStart = hit.markLength = 0;
    }
    ++hits;
    if (!listener_.Found(hit)) return false;
  }
  return true;
}

void Tell(SearchListener& listener, SearchNotice::Kind kind, const SearchHit& entry,
          std::string detail) {
  SearchNotice notice;
  notice.kind = kind;
  notice.index = entry.index;
  notice.name = entry.name;
  notice.detail = std::move(detail);
  listener.Notice(notice);
}

}  // namespace

SearchSummary SearchArchive(const std::string& path, const SearchQuery& query,
                            SearchListener& listener, EntrySelection* selection, Disk& disk) {
  SearchSummary summary;
  TgckReader reader;
  summary.unusable = UnusableReason(reader.Open(path, disk), reader.problem());
  if (!summary.unusable.empty()) return summary;
  const std::vector<Needle> needles = search::NeedlesOf(query);
  ArchiveWindow window;
  std::array<std::vector<char>, search::kFolds> folded;
  TgckEntry entry;
  SearchHit hit;
  std::vector<std::string_view> levels;
  while (reader.NextSelected(entry, hit.name, selection)) {
    if (listener.StopRequested()) {
      summary.stopped = true;
      return summary;
    }
    hit.index = reader.index();
    const NameVerdict verdict = SplitEntryName(hit.name, levels);
    if (verdict == NameVerdict::kFolder) continue;
    if (verdict != NameVerdict::kOk) {
      Tell(listener, SearchNotice::Kind::kRefused, hit, RefusalReason(verdict));
      continue;
    }
    const HeldBytes bytes = HeldPart(entry, reader.fileSize());
    hit.incomplete = !bytes.Complete();
    EntrySearch search(needles, query, reader.file(), window, folded, listener);
    if (bytes.held > 0 && !search.Run(hit, bytes, summary.hits)) {
      summary.stopped = true;
      return summary;
    }
    if (hit.incomplete) Tell(listener, SearchNotice::Kind::kIncomplete, hit, MissingBytes(bytes));
    ++summary.searched;
    listener.Searched(hit.index, hit.name);
  }
  summary.malformed = reader.problem();
  return summary;
}

}  // namespace tamwick

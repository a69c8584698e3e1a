// Content search over an archive's stored files, for `tamwick-cli grep` and the browser: a text
// as stored in UTF-8 or Latin-1 and in UTF-16LE, or raw bytes given in hex, found by plain
// substring search (no regular expressions). Each entry's bytes are read once, through a window
// of about a megabyte that keeps enough of the bytes before it for a hit across its edge and for
// the hit's line; memory does not grow with the entries' sizes.
//
// Letter case, when ignored, is folded by Unicode simple case folding wherever a letter and its
// folded form take as many bytes in the form searched: all of ASCII and Latin-1, and the Latin,
// Greek, Cyrillic and Armenian letters and full-width Latin of the folding table. A few letters
// whose forms differ in length (the Kelvin sign and 'k') stay apart.
//
// A whole word is one with no letter, digit or '_' right before or after it; every character
// past ASCII counts as a letter except Latin-1's signs and the punctuation blocks.
#pragma once

#include <cstdint>
#include <string>

#include "archive/disk/disk.h"
#include "archive/tgck/entry_selection.h"

namespace tamwick {

struct SearchQuery {
  std::string text;  // UTF-8; with `hex`, pairs of hex digits, spaces between allowed
  bool ignoreCase = false;
  bool wholeWord = false;
  bool hex = false;
};

// Why `query` cannot be searched for ("an empty text"); empty when it can.
std::string QueryProblem(const SearchQuery& query);

// The longest text searched for, in bytes of any of its forms.
inline constexpr std::size_t kLongestSearch = 1024;

// The form a hit was stored in.
enum class HitForm { kBytes, kLatin1, kUtf16 };

struct SearchHit {
  std::int32_t index = 0;    // the entry, counted from 1
  std::string name;          // its stored name, UTF-8, as it is
  std::uint64_t offset = 0;  // where in the entry's bytes the hit starts
  std::uint64_t length = 0;  // its bytes
  HitForm form = HitForm::kBytes;
  // The entry reads as text (UTF-8, Latin-1 or UTF-16LE): the hit's line is told, up to a few
  // hundred bytes on either side of the hit, escaped for display.
  bool text = false;
  std::uint64_t line = 0;  // counted from 1
  std::string lineText;
  std::size_t markStart = 0;  // the hit inside lineText
  std::size_t markLength = 0;
  // The archive does not hold all of the entry's bytes: those it holds were searched.
  bool incomplete = false;
};

// What a search tells beside its hits, in directory order with them.
struct SearchNotice {
  enum class Kind {
    kRefused,     // an unsafe name, not searched; `detail` says why
    kIncomplete,  // searched as far as held, after its hits; `detail` says what is missing
    kUnreadable,  // a read failed; `detail` is the system's reason
  };
  Kind kind = Kind::kRefused;
  std::int32_t index = 0;
  std::string name;
  std::string detail;
};

class SearchListener {
 public:
  virtual ~SearchListener() = default;
  // One hit, as soon as it is found; false: no more hits of this entry are wanted.
  virtual bool Found(const SearchHit& hit) = 0;
  virtual void Notice(const SearchNotice& /*notice*/) {}
  // After each entry that was searched, whether or not it held a hit.
  virtual void Searched(std::int32_t /*index*/, const std::string& /*name*/) {}
  // Asked between entries and between windows of one.
  virtual bool StopRequested() { return false; }
};

struct SearchSummary {
  std::string unusable;   // why the archive cannot be read at all (as UnusableReason)
  std::string malformed;  // where the directory breaks off, when it does
  std::int32_t searched = 0;
  std::uint64_t hits = 0;
  bool stopped = false;
};

// Searches the entries that `selection` picks (every one when null), in directory order.
SearchSummary SearchArchive(const std::string& path, const SearchQuery& query,
                            SearchListener& listener, EntrySelection* selection = nullptr,
                            Disk& disk = HostDisk());

}  // namespace tamwick

// The pieces of a content search that know about text: the byte forms a query is looked for in,
// letter case folded without moving a byte, word edges, and a hit's line made fit to show.
// Private to archive/search/search.cpp; declared here so that each piece reads on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/search/search.h"

namespace tamwick::search {

// How a window is folded before a form is looked for in it: ASCII letters alone (for a text in
// ASCII, in any form), or every letter of UTF-8, of Latin-1, or of UTF-16, code unit by code unit,
// in the units that start at even places of the entry or at odd ones.
enum class Fold { kNone, kAscii, kUtf8, kLatin1, kUtf16Even, kUtf16Odd };
inline constexpr int kFolds = 6;

struct Needle {
  std::string bytes;  // as folded by `fold`
  HitForm form = HitForm::kBytes;
  Fold fold = Fold::kNone;
  int parity = -1;  // 0 or 1: hits only at entry places of this parity; -1: any
  // The byte of `bytes` least likely in a file, found first; at `keyAt`.
  unsigned char key = 0;
  std::size_t keyAt = 0;
};

// As QueryProblem.
std::string QueryProblemText(const SearchQuery& query);

// The forms of a query (checked by QueryProblem), each folded as the query asks.
std::vector<Needle> NeedlesOf(const SearchQuery& query);

// `size` bytes of `in` folded into `out`, each letter where it was.
void FoldInto(Fold fold, const char* in, std::size_t size, char* out);

// True when a word character lies right before `at` or right after `end` in `bytes`, read in
// `form`; `bytes` is all there is around the hit (its start or end may be the entry's).
bool TouchesWord(std::string_view bytes, std::size_t at, std::size_t end, HitForm form);

// How an entry's bytes read, decided from its first bytes.
enum class Reading { kBinary, kText, kUtf16 };
Reading ReadingOf(std::string_view first);

// The bytes of `reading` counted as line ends in `bytes`, which start at `place` in the entry.
std::uint64_t LineEnds(std::string_view bytes, std::uint64_t place, Reading reading);

// The line around the hit at [at, end) of `bytes`, whose start is the entry's own when
// `entryStart`, escaped for display, into the hit's lineText and mark.
void LineAround(std::string_view bytes, std::size_t at, std::size_t end, bool entryStart,
                Reading reading, SearchHit& hit);

// Bytes kept on either side of a hit for its line.
inline constexpr std::size_t kLineContext = 256;

}  // namespace tamwick::search

#include "archive/tgck/entry_pattern.h"

#include <algorithm>
#include <array>
#include <bit>

namespace tamwick {
namespace {

// Bytes that are not UTF-8 stand for themselves, apart from any character: a pattern typed in
// another encoding matches the same bytes in a name, and nothing else.
constexpr char32_t kRawByte = 0x110000;

// One code point from `text` at `at`, which moves past it.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int more = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    c = lead & 0x07;
  } else {
    ++at;
    return kRawByte + lead;
  }
  if (at + more >= text.size()) {
    ++at;
    return kRawByte + lead;
  }
  for (int i = 1; i <= more; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kRawByte + lead;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++at;
    return kRawByte + lead;
  }
  at += static_cast<std::size_t>(more) + 1;
  return c;
}

// A stored name or a pattern as the matcher compares them: code points, letters folded, both
// separators as '/'.
void Fold(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = DecodeUtf8(text, at);
    out.push_back(c == U'\\' ? U'/' : FoldCase(c));
  }
}

// Ranges in which upper and lower case alternate: the upper case letter at an even (or odd)
// code point, its lower case one above it.
struct AlternatingRange {
  char32_t first;
  char32_t last;
  bool upperIsEven;
};
constexpr AlternatingRange kAlternating[] = {
    {0x0100, 0x012F, true}, {0x0132, 0x0137, true},  {0x0139, 0x0148, false},
    {0x014A, 0x0177, true}, {0x0179, 0x017E, false}, {0x01CD, 0x01DC, false},
    {0x01DE, 0x01EF, true}, {0x01F8, 0x021F, true},  {0x0222, 0x0233, true},
    {0x0246, 0x024F, true}, {0x03D8, 0x03EF, true},  {0x0460, 0x0481, true},
    {0x048A, 0x04BF, true}, {0x04C1, 0x04CE, false}, {0x04D0, 0x052F, true},
    {0x1E00, 0x1E95, true}, {0x1EA0, 0x1EFF, true},
};

// Ranges whose upper case letters lie a fixed distance below their lower case ones.
struct ShiftedRange {
  char32_t first;
  char32_t last;
  char32_t shift;
};
constexpr ShiftedRange kShifted[] = {
    {U'A', U'Z', 32},     {0x00C0, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, {0x0388, 0x038A, 37},
    {0x038E, 0x038F, 63}, {0x0391, 0x03A1, 32}, {0x03A3, 0x03AB, 32}, {0x0400, 0x040F, 80},
    {0x0410, 0x042F, 32}, {0x0531, 0x0556, 48}, {0xFF21, 0xFF3A, 32},
};

// Letters that fold on their own.
constexpr std::pair<char32_t, char32_t> kSingles[] = {
    {0x00B5, 0x03BC}, {0x0178, 0x00FF}, {0x017F, U's'},   {0x01C4, 0x01C6},
    {0x01C5, 0x01C6}, {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC},
    {0x01CB, 0x01CC}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x0386, 0x03AC},
    {0x038C, 0x03CC}, {0x03C2, 0x03C3}, {0x04C0, 0x04CF}, {0x1E9E, 0x00DF},
};

// The places of a compiled pattern that a name's beginning can have reached, one bit each, for
// the character in hand and the next. Most patterns fit the words held here; a longer one takes
// its words from the heap.
class PositionSets {
 public:
  explicit PositionSets(std::size_t positions) : words((positions + 63) / 64) {
    std::uint64_t* storage = inline_.data();
    if (2 * words > inline_.size()) {
      heap_.resize(2 * words);
      storage = heap_.data();
    }
    std::fill_n(storage, 2 * words, 0);
    now = storage;
    next = storage + words;
  }
  PositionSets(const PositionSets&) = delete;
  PositionSets& operator=(const PositionSets&) = delete;

  static bool Has(const std::uint64_t* set, std::size_t at) {
    return (set[at / 64] >> (at % 64) & 1) != 0;
  }
  void Advance() { std::swap(now, next); }

  const std::size_t words;
  std::uint64_t* now;
  std::uint64_t* next;

 private:
  std::array<std::uint64_t, 8> inline_;
  std::vector<std::uint64_t> heap_;
};

// The name equals the pattern, or lies below a folder whose name equals it.
bool IsOrIsBelow(std::u32string_view name, std::u32string_view pattern) {
  return name.starts_with(pattern) &&
         (name.size() == pattern.size() || name[pattern.size()] == U'/');
}

}  // namespace

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  for (const ShiftedRange& r : kShifted) {
    if (c >= r.first && c <= r.last) return c + r.shift;
  }
  for (const AlternatingRange& r : kAlternating) {
    if (c >= r.first && c <= r.last) {
      return ((c % 2 == 0) == r.upperIsEven) ? c + 1 : c;
    }
  }
  for (const auto& [upper, lower] : kSingles) {
    if (c == upper) return lower;
  }
  return c;
}

EntryPattern::EntryPattern(std::string_view pattern) : text_(pattern) {
  Fold(pattern, folded_);
  const std::size_t kept = folded_.find_last_not_of(U'/');
  if (kept != std::u32string::npos) folded_.resize(kept + 1);
  Compile();
}

void EntryPattern::Compile() {
  // No '[' after the last ']' opens a set, so an unclosed '[' costs one look, not a scan.
  const std::size_t lastClose = folded_.rfind(U']');
  for (std::size_t at = 0; at < folded_.size();) {
    const char32_t c = folded_[at];
    const std::size_t pastSet = c == U'[' ? CompileSet(at, lastClose) : at;
    if (pastSet != at) {
      at = pastSet;
      continue;
    }
    if (c != U'*') {
      tokens_.push_back(c == U'?' ? Token{Token::kAny} : Token{Token::kChar, false, c});
    } else if (tokens_.empty() || tokens_.back().kind != Token::kStar) {
      tokens_.push_back({Token::kStar});
    }
    ++at;
  }
  stars_.assign(tokens_.size() / 64 + 1, 0);
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (tokens_[i].kind == Token::kStar) stars_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

// The set whose '[' is at `open`: adds it and returns the place past its ']', or returns `open`
// when no ']' closes it, the '[' then being itself. The first member may be a ']'; the set ends
// at the next one, and a '-' between two members makes a range.
std::size_t EntryPattern::CompileSet(std::size_t open, std::size_t lastClose) {
  std::size_t at = open + 1;
  const bool negated = at < folded_.size() && (folded_[at] == U'!' || folded_[at] == U'^');
  if (negated) ++at;
  if (lastClose == std::u32string::npos || lastClose <= at) return open;
  const std::size_t close = folded_.find(U']', at + 1);
  Token set{Token::kSet, negated};
  set.first = static_cast<std::uint32_t>(ranges_.size());
  while (at < close) {
    const char32_t low = folded_[at++];
    char32_t high = low;
    if (at + 1 < close && folded_[at] == U'-') {
      high = folded_[at + 1];
      at += 2;
    }
    ranges_.emplace_back(low, high);
  }
  set.count = static_cast<std::uint32_t>(ranges_.size()) - set.first;
  tokens_.push_back(set);
  return close + 1;
}

bool EntryPattern::Accepts(const Token& token, char32_t c, std::size_t& steps) const {
  switch (token.kind) {
    case Token::kChar:
      return c == token.c;
    case Token::kSet: {
      bool found = false;
      for (std::uint32_t i = token.first; i < token.first + token.count && !found; ++i) {
        ++steps;
        found = ranges_[i].first <= c && c <= ranges_[i].second;
      }
      return found != token.negated;
    }
    default:
      return true;
  }
}

// Walks the name once, keeping every place of the pattern its beginning can have reached, one
// bit each: a '*' keeps its place, another token that takes the character moves on by one, and a
// place before a '*' is also the place after it, as the star may match nothing. The end of the
// pattern reached just before a separator means a folder above the name matched.
bool EntryPattern::Glob(std::u32string_view name, std::size_t& steps) const {
  const std::size_t end = tokens_.size();
  PositionSets places(end + 1);
  places.now[0] = 1 | (stars_[0] & 1) << 1;
  // Past a final '*' whatever follows matches.
  const bool endsInStar = end > 0 && tokens_.back().kind == Token::kStar;
  for (const char32_t c : name) {
    if ((c == U'/' || endsInStar) && PositionSets::Has(places.now, end)) return true;
    std::uint64_t any = 0;
    std::uint64_t movedCarry = 0;
    std::uint64_t starCarry = 0;
    for (std::size_t w = 0; w < places.words; ++w) {
      ++steps;
      std::uint64_t moved = 0;
      for (std::uint64_t bits = places.now[w] & ~stars_[w]; bits != 0; bits &= bits - 1) {
        ++steps;
        const int bit = std::countr_zero(bits);
        const std::size_t at = w * 64 + static_cast<std::size_t>(bit);
        if (at < end && Accepts(tokens_[at], c, steps)) moved |= std::uint64_t{1} << bit;
      }
      std::uint64_t reached = (places.now[w] & stars_[w]) | moved << 1 | movedCarry | starCarry;
      reached |= (reached & stars_[w]) << 1;
      movedCarry = moved >> 63;
      starCarry = (reached & stars_[w]) >> 63;
      places.next[w] = reached;
      any |= reached;
    }
    if (any == 0) return false;
    places.Advance();
  }
  return PositionSets::Has(places.now, end);
}

bool EntryPattern::Matches(std::string_view storedName, std::size_t* steps) const {
  std::u32string name;
  Fold(storedName, name);
  return MatchesFolded(name, steps);
}

// The name itself or a folder above it ("maps/one.map" ends in "maps/..."), equal to the pattern
// as written or matched as a glob.
bool EntryPattern::MatchesFolded(std::u32string_view name, std::size_t* steps) const {
  std::size_t spent = folded_.size();
  const bool matches = IsOrIsBelow(name, folded_) || Glob(name, spent);
  if (steps != nullptr) *steps = spent;
  return matches;
}

PatternSelection::PatternSelection(const std::vector<std::string>& includes,
                                   const std::vector<std::string>& excludes)
    : matched_(includes.size(), false) {
  for (const std::string& pattern : includes) includes_.emplace_back(pattern);
  for (const std::string& pattern : excludes) excludes_.emplace_back(pattern);
}

bool PatternSelection::Selects(std::string_view storedName) {
  Fold(storedName, name_);
  bool included = includes_.empty();
  for (std::size_t i = 0; i < includes_.size(); ++i) {
    if (includes_[i].MatchesFolded(name_)) {
      matched_[i] = true;
      included = true;
    }
  }
  if (!included) return false;
  return std::none_of(excludes_.begin(), excludes_.end(),
                      [this](const EntryPattern& p) { return p.MatchesFolded(name_); });
}

std::vector<std::string> PatternSelection::UnmatchedIncludes() const {
  std::vector<std::string> unmatched;
  for (std::size_t i = 0; i < includes_.size(); ++i) {
    if (!matched_[i]) unmatched.push_back(includes_[i].text());
  }
  return unmatched;
}

}  // namespace tamwick

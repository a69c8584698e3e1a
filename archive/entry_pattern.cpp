#include "archive/entry_pattern.h"

#include <algorithm>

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

// One character of a bracket set at `p` (just past '['), with `c` folded already. Moves `p`
// past the set and says whether `c` is in it; false with `p` unchanged when the set is not
// closed, so that the '[' is taken as itself.
bool InSet(const char32_t*& p, const char32_t* end, char32_t c, bool& closed) {
  const char32_t* q = p;
  const bool negated = q < end && (*q == U'!' || *q == U'^');
  if (negated) ++q;
  bool found = false;
  bool first = true;
  while (q < end && (*q != U']' || first)) {
    first = false;
    char32_t lo = *q++;
    char32_t hi = lo;
    if (q + 1 < end && *q == U'-' && q[1] != U']') {
      hi = q[1];
      q += 2;
    }
    if (lo <= c && c <= hi) found = true;
  }
  closed = q < end;
  if (!closed) return false;
  p = q + 1;
  return found != negated;
}

// Shell-glob matching of a whole folded name, '*' and '?' across separators. The classic
// backtracking walk: a later '*' supersedes an earlier one, so it never goes back further than
// the last star, and a match costs at most pattern length times name length.
bool Glob(std::u32string_view pattern, std::u32string_view name) {
  const char32_t* p = pattern.data();
  const char32_t* const pEnd = p + pattern.size();
  const char32_t* s = name.data();
  const char32_t* const sEnd = s + name.size();
  const char32_t* starP = nullptr;
  const char32_t* starS = nullptr;
  while (s < sEnd) {
    if (p < pEnd && *p == U'*') {
      starP = ++p;
      starS = s;
      continue;
    }
    if (p < pEnd) {
      if (*p == U'?') {
        ++p;
        ++s;
        continue;
      }
      if (*p == U'[') {
        const char32_t* q = p + 1;
        bool closed = false;
        if (InSet(q, pEnd, *s, closed)) {
          p = q;
          ++s;
          continue;
        }
        if (!closed && *s == U'[') {
          ++p;
          ++s;
          continue;
        }
      } else if (*p == *s) {
        ++p;
        ++s;
        continue;
      }
    }
    if (starP == nullptr) return false;
    p = starP;
    s = ++starS;
  }
  while (p < pEnd && *p == U'*') ++p;
  return p == pEnd;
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
}

bool EntryPattern::Matches(std::string_view storedName) const {
  std::u32string name;
  Fold(storedName, name);
  return MatchesFolded(name);
}

// The name itself, or a folder above it ("maps/one.map" ends in "maps/..."), matched as a glob or
// equal to the pattern as written.
bool EntryPattern::MatchesFolded(std::u32string_view name) const {
  if (name == folded_ || Glob(folded_, name)) return true;
  for (std::size_t slash = name.find(U'/'); slash != std::u32string_view::npos;
       slash = name.find(U'/', slash + 1)) {
    const std::u32string_view folder = name.substr(0, slash);
    if (folder == folded_ || Glob(folded_, folder)) return true;
  }
  return false;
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

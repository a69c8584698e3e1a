// Holds entry patterns (archive/tgck/entry_pattern.h) to their answers and to their cost. The input
// is a pattern and a stored name, split at the first zero byte, and is tried as the bytes given,
// with the pattern's own text before the name, with each byte standing for one character of a small
// alphabet of pattern specials, separators and letters that fold (so that sets, stars and case
// meet often), and, while inputs are short, eight times over. Aborts when a match costs more than
// two steps per pair of a pattern and a name character (the matcher's promise), or when, for
// short inputs, its answer differs from a plain recursive matcher that follows the documented
// rules literally and tries every way a star can go.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "archive/tgck/entry_pattern.h"

namespace {

using tamwick::EntryPattern;
using tamwick::FoldCase;

// Longest pattern and name the recursive matcher is trusted with; it takes exponential time.
constexpr std::size_t kShortPattern = 10;
constexpr std::size_t kShortName = 12;

// Copies of an input shorter than kLongInput in the long pattern and name.
constexpr int kCopies = 8;
constexpr std::size_t kLongInput = 64;

constexpr char32_t kAlphabet[] = {
    U'a',   U'A',   U'b',   U'B',   U'z',    U'-',   U'*',   U'*',   U'?',   U'[',
    U'[',   U']',   U']',   U'!',   U'^',    U'/',   U'\\',  U'.',   0x03A3, 0x03C3,
    0x03C2, 0x00DF, 0x1E9E, 0x0100, 0x0101,  0x01C4, 0x01C5, 0x01C6, 0xFF21, 0xFF41,
    0x00E9, 0x00C9, 0x4E2D, 0x2028, 0x1F600, U'Z',   U'y',   U'0',   U'9',   U'@',
};

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The reference: the documented rules, one at a time, with no care for cost.

struct SetEnd {
  std::size_t next;  // just past the ']'
  bool holds;
};

// The set whose members start at `at` (just past its '['): where it ends and whether it holds
// `c`; nothing when no ']' closes it.
std::optional<SetEnd> ReadSet(const std::u32string& p, std::size_t at, char32_t c) {
  const bool negated = at < p.size() && (p[at] == U'!' || p[at] == U'^');
  if (negated) ++at;
  bool holds = false;
  for (std::size_t i = at; i < p.size();) {
    if (p[i] == U']' && i > at) return SetEnd{i + 1, holds != negated};
    const char32_t low = p[i];
    char32_t high = low;
    if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
      high = p[i + 2];
      i += 3;
    } else {
      ++i;
    }
    holds = holds || (low <= c && c <= high);
  }
  return std::nullopt;
}

bool Glob(const std::u32string& p, std::size_t i, const std::u32string& s, std::size_t j) {
  if (i == p.size()) return j == s.size();
  if (p[i] == U'*') return Glob(p, i + 1, s, j) || (j < s.size() && Glob(p, i, s, j + 1));
  if (j == s.size()) return false;
  if (p[i] == U'?') return Glob(p, i + 1, s, j + 1);
  if (p[i] == U'[') {
    if (const auto set = ReadSet(p, i + 1, s[j])) return set->holds && Glob(p, set->next, s, j + 1);
  }
  return p[i] == s[j] && Glob(p, i + 1, s, j + 1);
}

std::u32string Folded(const std::u32string& text) {
  std::u32string out;
  for (const char32_t c : text) out += c == U'\\' ? U'/' : FoldCase(c);
  return out;
}

bool ReferenceMatches(const std::u32string& pattern, const std::u32string& name) {
  std::u32string p = Folded(pattern);
  const std::u32string s = Folded(name);
  const std::size_t kept = p.find_last_not_of(U'/');
  if (kept != std::u32string::npos) p.resize(kept + 1);
  const auto picks = [&](const std::u32string& n) { return n == p || Glob(p, 0, n, 0); };
  if (picks(s)) return true;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] == U'/' && picks(s.substr(0, k))) return true;
  }
  return false;
}

[[noreturn]] void Finding(const char* what, const std::string& pattern, const std::string& name) {
  std::fprintf(stderr, "%s\npattern (%zu bytes): %s\nname (%zu bytes): %s\n", what, pattern.size(),
               pattern.c_str(), name.size(), name.c_str());
  std::abort();
}

// `codePoints` holds both as code points where they are known: the bound is counted in them,
// and short ones are put to the reference as well.
using CodePoints = std::optional<std::pair<std::u32string, std::u32string>>;
void Check(const std::string& pattern, const std::string& name, const CodePoints& codePoints) {
  std::size_t steps = 0;
  const bool matches = EntryPattern(pattern).Matches(name, &steps);
  const std::size_t patternLength = codePoints ? codePoints->first.size() : pattern.size();
  const std::size_t nameLength = codePoints ? codePoints->second.size() : name.size();
  if (steps > 2 * (patternLength + 1) * (nameLength + 1)) {
    Finding("The match took too many steps", pattern, name);
  }
  if (codePoints && patternLength <= kShortPattern && nameLength <= kShortName &&
      ReferenceMatches(codePoints->first, codePoints->second) != matches) {
    Finding(matches ? "Matched, but the reference does not" : "The reference matches, this not",
            pattern, name);
  }
}

// Bytes as they are; ASCII ones are code points too.
void CheckBytes(const std::string& pattern, const std::string& name) {
  const auto ascii = [](std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  CodePoints codePoints;
  if (ascii(pattern) && ascii(name)) {
    codePoints.emplace(std::u32string(pattern.begin(), pattern.end()),
                       std::u32string(name.begin(), name.end()));
  }
  Check(pattern, name, codePoints);
}

std::u32string InAlphabet(std::string_view text) {
  std::u32string out;
  for (const char c : text) {
    out += kAlphabet[static_cast<unsigned char>(c) % std::size(kAlphabet)];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string pattern(input.substr(0, split));
  const std::string name(input.substr(std::min(split + 1, input.size())));

  CheckBytes(pattern, name);
  // A name that holds the pattern's own text keeps every literal of it in play at once.
  CheckBytes(pattern, pattern + name);
  CodePoints mapped(std::in_place, InAlphabet(pattern), InAlphabet(name));
  Check(Utf8(mapped->first), Utf8(mapped->second), mapped);
  // A cost that grows faster than it should shows on long inputs, which the fuzzer reaches only
  // slowly; meanwhile the same pattern and name several times over are held to the bound.
  if (size <= kLongInput) {
    std::string longPattern;
    std::string longName;
    for (int i = 0; i < kCopies; ++i) {
      longPattern += pattern;
      longName += pattern + name;
    }
    CheckBytes(longPattern, longName);
  }
  return 0;
}

// Picks stored entries by name, the way shell globs pick files, for front-ends that unpack,
// list or print only some of an archive.
//
// A pattern is held against the whole stored name. Both '\' and '/' separate folder levels, in
// the name and in the pattern alike, so "maps\*" and "maps/*" are one pattern. `*` matches any
// run of characters and `?` any one character, a separator included (so "*.wav" finds a sound
// in any folder); `[abc]`, `[a-z]` and `[!abc]` (or `[^abc]`) match one character of a set.
// Letters match in either case, since the names come from a case-insensitive file system:
// ASCII and the common alphabets of Unicode (Latin, Greek, Cyrillic, Armenian, full-width
// Latin) fold by their simple case mapping. A pattern that names a folder, "maps" or "maps/",
// also picks everything below it. A name that equals the pattern picks its entry even where the
// pattern's special characters would not match themselves ("a[1].txt").
//
// Plain C++ with no platform call: the same rules on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/tgck/entry_selection.h"

namespace tamwick {

// A pattern is compiled once, its sets resolved, and a name is matched in one pass that follows
// every place the pattern could have reached at once: the cost of a match is bounded by the
// pattern's length times the name's, whatever the pattern. `steps`, when given, is told that
// cost, for the tests and the fuzzer that hold the matcher to its bound.
class EntryPattern {
 public:
  explicit EntryPattern(std::string_view pattern);

  bool Matches(std::string_view storedName, std::size_t* steps = nullptr) const;
  const std::string& text() const { return text_; }

  // A name already decoded and folded by a PatternSelection, which folds each name once for
  // all of its patterns.
  bool MatchesFolded(std::u32string_view name, std::size_t* steps = nullptr) const;

 private:
  // One place in the compiled pattern: a character, '?', a run of '*', or a bracket set.
  struct Token {
    enum Kind : std::uint8_t { kChar, kAny, kStar, kSet };
    Kind kind = kChar;
    bool negated = false;     // a set's '!' or '^'
    char32_t c = 0;           // a character's folded code point
    std::uint32_t first = 0;  // a set's ranges in ranges_
    std::uint32_t count = 0;
  };

  void Compile();
  std::size_t CompileSet(std::size_t open, std::size_t lastClose);
  bool Accepts(const Token& token, char32_t c, std::size_t& steps) const;
  bool Glob(std::u32string_view name, std::size_t& steps) const;

  std::string text_;       // as given, for messages
  std::u32string folded_;  // separators as '/', letters folded, a trailing separator dropped
  std::vector<Token> tokens_;
  std::vector<std::pair<char32_t, char32_t>> ranges_;  // every set's, inclusive
  std::vector<std::uint64_t> stars_;                   // which tokens are stars, one bit each
};

// Include and exclude patterns as one selection: an entry is picked when no exclude pattern
// matches it and, if any include pattern is given, at least one include pattern does. Keeps
// which include patterns matched a stored name, so that a front-end can report a pattern that
// found nothing once every archive has been read.
class PatternSelection : public EntrySelection {
 public:
  PatternSelection(const std::vector<std::string>& includes,
                   const std::vector<std::string>& excludes);

  bool Selects(std::string_view storedName) override;

  // Include patterns, as given, that have not matched any stored name asked about so far; an
  // excluded name counts as matched, since the pattern did find it.
  std::vector<std::string> UnmatchedIncludes() const;

 private:
  std::vector<EntryPattern> includes_;
  std::vector<bool> matched_;
  std::vector<EntryPattern> excludes_;
  std::u32string name_;  // the name in hand, folded; reused from entry to entry
};

// The simple case folding of one code point in the alphabets named above; others unchanged.
char32_t FoldCase(char32_t c);

}  // namespace tamwick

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

#include <string>
#include <string_view>
#include <vector>

#include "archive/extractor.h"

namespace tamwick {

class EntryPattern {
 public:
  explicit EntryPattern(std::string_view pattern);

  bool Matches(std::string_view storedName) const;
  const std::string& text() const { return text_; }

  // A name already decoded and folded by a PatternSelection, which folds each name once for
  // all of its patterns.
  bool MatchesFolded(std::u32string_view name) const;

 private:
  std::string text_;       // as given, for messages
  std::u32string folded_;  // separators as '/', letters folded, a trailing separator dropped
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

// Unicode simple case folding: the one-to-one mappings (status C and S of CaseFolding.txt) that
// make names which differ only in letter case compare equal, "Σ", "σ" and "ς" alike.
#pragma once

#include <string>
#include <string_view>

namespace tamwick {

// The code point `c` folds to; itself when it has no case.
char32_t SimpleCaseFold(char32_t c);

// `utf8` with every code point folded, appended to `out`. Bytes that are not UTF-8 are kept as
// they are.
void AppendCaseFolded(std::string_view utf8, std::string& out);

}  // namespace tamwick

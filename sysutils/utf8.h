// UTF-8 read and written by hand, in the one strict reading every part shares: the shortest form
// of a Unicode scalar value and nothing else (no surrogates, nothing past U+10FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamwick {

// The length of the well-formed UTF-8 sequence at `text[i]` and its code point in `cp`; 0 when
// none starts there. `cut`, when given, tells a sequence well formed so far that the text ends
// inside of.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp, bool* cut = nullptr);

// Appends the scalar value `cp` as UTF-8.
void AppendCodePoint(char32_t cp, std::string& out);

}  // namespace tamwick

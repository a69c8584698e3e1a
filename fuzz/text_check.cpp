#include "fuzz/text_check.h"

#include <cstdint>

namespace tamwick::fuzzing {
namespace {

// The code point at `i` and its length in bytes; length 0 when no well-formed one starts there.
std::size_t Decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  struct Form {
    unsigned char low, high;  // lead bytes
    std::size_t length;
    char32_t min;
  };
  static constexpr Form kForms[] = {
      {0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
  for (const Form& f : kForms) {
    if (lead < f.low || lead > f.high) continue;
    // Must precede the loop, which reads the continuation bytes unchecked.
    if (i + f.length > s.size()) return 0;
    // Keeps the lead's payload bits: length 2 masks with 0x1F, 3 with 0x0F, 4 with 0x07.
    cp = lead & (0x7F >> f.length);
    for (std::size_t k = 1; k < f.length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (b & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    // The minimum catches overlong forms: E0 80 AF gives 0x2F, below 0x800. F4 90 80 80 gives
    // 0x110000, past the top.
    return cp < f.min || cp > 0x10FFFF || surrogate ? 0 : f.length;
  }
  // Stray continuation bytes, C0, C1 and F5 upwards match no form.
  return 0;
}

// Characters that show as nothing: zero-width ones, the soft hyphen, the byte order mark,
// interlinear annotation, variation selectors and the tag block.
bool Invisible(char32_t cp) {
  return cp == 0x00AD || (cp >= 0x200B && cp <= 0x200D) || (cp >= 0x2060 && cp <= 0x2064) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xE0000 && cp <= 0xE0FFF);
}

// Written out here rather than taken from the display table, so that a fault in the table shows.
bool Unsafe(char32_t cp) {
  return (cp < 0x20 && cp != '\n' && cp != '\t') || (cp >= 0x7F && cp <= 0x9F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x200E || cp == 0x200F || cp == 0x061C || Invisible(cp);
}

}  // namespace

std::size_t Utf8ErrorAt(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Decode(text, i, cp);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

std::size_t UnsafeCharacterAt(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Decode(text, i, cp);
    if (n == 0) {
      // Skips one byte only, so in E2 1B the escape is still found, at offset 1.
      ++i;
      continue;
    }
    if (Unsafe(cp)) return i;
    i += n;
  }
  return std::string_view::npos;
}

}  // namespace tamwick::fuzzing

/*
 * Converts UTF-16 text to UTF-8; ToUtf8 is AppendUtf8 started on an empty string.
 */
#include "archive/tgck/text.h"

#include "sysutils/utf8.h"

namespace tamwick {
namespace {

constexpr bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void AppendUtf8(std::u16string_view utf16, std::string& out) {
  // Most names are plain ASCII: that leading run is copied without per-character checks.
  std::size_t i = 0;
  while (i < utf16.size() && utf16[i] < 0x80) ++i;
  // Text already in out stays; the new bytes begin at base.
  const std::size_t base = out.size();
  out.resize(base + i);
  for (std::size_t k = 0; k < i; ++k) out[base + k] = static_cast<char>(utf16[k]);
  for (; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (IsHigh(u) && i + 1 < utf16.size() && IsLow(utf16[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      AppendCodePoint(cp, out);
      // The low half is used up too; left in place, it would add a U+FFFD on the next turn.
      ++i;
    } else if (IsHigh(u) || IsLow(u)) {
      AppendCodePoint(0xFFFD, out);
    } else {
      AppendCodePoint(u, out);
    }
  }
}

std::string ToUtf8(std::u16string_view utf16) {
  std::string out;
  AppendUtf8(utf16, out);
  return out;
}

}  // namespace tamwick

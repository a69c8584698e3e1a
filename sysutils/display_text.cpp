/*
 * Copies text while replacing what could disturb or mislead its display with visible escapes.
 * AppendDisplayText alternates between copying a printable ASCII run and handling the one byte or
 * UTF-8 sequence that ended it; DisplayText wraps it for a fresh string.
 */
#include "sysutils/display_text.h"

#include "sysutils/utf8.h"

#include <cstdio>

namespace tamwick {
namespace {

bool IsEscapedCodePoint(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendEscape(const char* format, unsigned value, std::string& out) {
  // Room for the longest escape in use, a backslash, 'u' and four digits, plus the terminator:
  // escaped code points end at 0x2069.
  char escape[12];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

void AppendDisplayText(std::string_view text, std::string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of printable ASCII, by far the most of any name, go out in one piece.
    std::size_t run = i;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto b = static_cast<unsigned char>(text[i]);
    // Only controls and DEL remain below 0x80 here, so a line feed becomes \x0A.
    if (b < 0x80) {
      AppendEscape("\\x%02X", b, out);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) {
      AppendEscape("\\x%02X", b, out);
      // Skips one byte only, so a valid character right after a broken lead byte is still decoded.
      ++i;
    } else if (IsEscapedCodePoint(cp)) {
      AppendEscape("\\u%04X", static_cast<unsigned>(cp), out);
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
}

std::string DisplayText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendDisplayText(text, out);
  return out;
}

}  // namespace tamwick

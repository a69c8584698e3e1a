#include "sysutils/display_text.h"

#include <cstdio>

namespace tamwick {
namespace {

// Length of the well-formed UTF-8 sequence at `i` and its code point; 0 when it is not one.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  char32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool IsEscapedCodePoint(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendEscape(const char* format, unsigned value, std::string& out) {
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
    if (b < 0x80) {
      AppendEscape("\\x%02X", b, out);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) {
      AppendEscape("\\x%02X", b, out);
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

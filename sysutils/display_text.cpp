#include "sysutils/display_text.h"

#include "sysutils/utf8.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tamwick {
namespace {

struct EscapedRange {
  char32_t first;
  char32_t last;
};

constexpr EscapedRange kEscapedRanges[] = {
#include "sysutils/display_escape.inc"
};

bool IsEscapedCodePoint(char32_t cp) {
  // The first range that ends at or after `cp`; the ranges are sorted and do not overlap.
  const auto range = std::lower_bound(std::begin(kEscapedRanges), std::end(kEscapedRanges), cp,
                                      [](const EscapedRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kEscapedRanges) && range->first <= cp;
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
      AppendEscape(cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp), out);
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

#include "sysutils/display_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "sysutils/plural.h"
#include "sysutils/utf8.h"

namespace tamwick {
namespace {

TEST(DisplayText, EscapesWhatWouldBreakALineOrReorderTheTextAndKeepsTheRest) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"maps/one.map", "maps/one.map"},
      {"", ""},
      // Controls and DEL as bytes.
      {"a\nDone extracting files", "a\\x0ADone extracting files"},
      {"\r\t\x1b[2J\x7f", "\\x0D\\x09\\x1B[2J\\x7F"},
      // Bytes that are not UTF-8: stray, cut short, overlong, a surrogate, past U+10FFFF.
      {"\xff\xc3", "\\xFF\\xC3"},
      {"\xe2\x80", "\\xE2\\x80"},
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      // C1 controls, NEL among them.
      {"a\u0085b\u009b", "a\\u0085b\\u009B"},
      // Line and paragraph separators break lines in a label or a log.
      {"x\u2028Done extracting files", "x\\u2028Done extracting files"},
      {"x\u2029y", "x\\u2029y"},
      // Direction marks, overrides, embeddings and isolates reorder what follows.
      {"\u200Etxt\u200F", "\\u200Etxt\\u200F"},
      {"a\u061Cb", "a\\u061Cb"},
      {"report\u202Etxt.exe", "report\\u202Etxt.exe"},
      {"\u202A\u202B\u202C\u202D", "\\u202A\\u202B\\u202C\\u202D"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      // Their neighbours, and letters of any script, stay as they are.
      {"\u061B\u061D\u2027\u202F", "\u061B\u061D\u2027\u202F"},
      {"données/名前/\U0001F600", "données/名前/\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayText(c.text), c.shown) << c.shown;
  }
}

// What a name would show as nothing is escaped, so "con\u200Bfig.ini" cannot pass for
// "config.ini": format characters and default-ignorable code points; past U+FFFF with eight
// digits, so that no digit after one can be read as part of it.
TEST(DisplayText, EscapesWhatWouldShowAsNothing) {
  struct Case {
    char32_t cp;
    const char* shown;  // nullptr: the character itself
  };
  const Case cases[] = {
      {0x00AD, "\\u00AD"},       // soft hyphen
      {0x034F, "\\u034F"},       // combining grapheme joiner
      {0x115F, "\\u115F"},       // Hangul choseong filler, a letter that shows nothing
      {0x180E, "\\u180E"},       // Mongolian vowel separator
      {0x200B, "\\u200B"},       // zero width space
      {0x200C, "\\u200C"},       // zero width non-joiner
      {0x200D, "\\u200D"},       // zero width joiner
      {0x2060, "\\u2060"},       // word joiner
      {0x2064, "\\u2064"},       // invisible plus
      {0x2065, "\\u2065"},       // not assigned, but to be ignored when it is
      {0x206A, "\\u206A"},       // inhibit symmetric swapping
      {0x206F, "\\u206F"},       // nominal digit shapes
      {0x3164, "\\u3164"},       // Hangul filler
      {0xFE00, "\\uFE00"},       // variation selectors
      {0xFE0F, "\\uFE0F"},       //
      {0xFEFF, "\\uFEFF"},       // zero width no-break space, the byte order mark
      {0xFFA0, "\\uFFA0"},       // halfwidth Hangul filler
      {0xFFF0, "\\uFFF0"},       // not assigned, to be ignored
      {0xFFF9, "\\uFFF9"},       // interlinear annotation anchor,
      {0xFFFB, "\\uFFFB"},       //   terminator
      {0x0600, "\\u0600"},       // Arabic number sign, a format character
      {0x13430, "\\U00013430"},  // Egyptian hieroglyph joiner
      {0x1D173, "\\U0001D173"},  // musical symbol begin beam
      {0xE0000, "\\U000E0000"},  // the tag block
      {0xE0001, "\\U000E0001"},  // language tag
      {0xE0041, "\\U000E0041"},  // tag A
      {0xE007F, "\\U000E007F"},  // cancel tag
      {0xE0100, "\\U000E0100"},  // variation selector 17
      {0xE0FFF, "\\U000E0FFF"},  // the end of the block kept for them
      {0x00A0, nullptr},         // no-break space: it shows as a space
      {0x00AC, nullptr},         // ¬ and ® around the soft hyphen
      {0x00AE, nullptr},         //
      {0x034E, nullptr},         // combining marks show on their letter
      {0x0606, nullptr},         // Arabic-Indic cube root
      {0x2010, nullptr},         // hyphen
      {0x3000, nullptr},         // ideographic space
      {0xFE10, nullptr},         // presentation forms after the variation selectors
      {0xFFFC, nullptr},         // object replacement character
      {0xFFFD, nullptr},         // replacement character
      {0xE1000, nullptr},        // past the default-ignorable block
      {0xF0000, nullptr},        // private use
      {0x1F600, nullptr},        // 😀
  };
  for (const Case& c : cases) {
    std::string character;
    AppendCodePoint(c.cp, character);
    const std::string shown = c.shown != nullptr ? c.shown : character;
    EXPECT_EQ(DisplayText("con" + character + "fig.ini"), "con" + shown + "fig.ini")
        << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

// Every code point against Unicode's own files, where the system has them (Debian:
// unicode-data): above U+007F, escaped exactly when it is a control, a line or paragraph
// separator, a format character or default-ignorable.
TEST(DisplayText, EscapesExactlyWhatUnicodesDataFilesSay) {
  const std::string folder = "/usr/share/unicode/";
  std::ifstream properties(folder + "DerivedCoreProperties.txt");
  std::ifstream data(folder + "UnicodeData.txt");
  std::string line;
  if (!properties || !data || !std::getline(properties, line)) {
    GTEST_SKIP() << "no UnicodeData.txt and DerivedCoreProperties.txt here";
  }
  if (line.find("DerivedCoreProperties-15.0.0.txt") == std::string::npos) {
    GTEST_SKIP() << "the table was made from Unicode 15.0.0; this file is " << line;
  }
  std::vector<bool> escaped(0x110000, false);
  while (std::getline(properties, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string codes, property;
    if (!std::getline(fields, codes, ';') || !std::getline(fields, property)) continue;
    if (property.find("Default_Ignorable_Code_Point") == std::string::npos) continue;
    const std::size_t dots = codes.find("..");
    const unsigned long low = std::stoul(codes, nullptr, 16);
    const unsigned long high =
        dots == std::string::npos ? low : std::stoul(codes.substr(dots + 2), nullptr, 16);
    for (unsigned long c = low; c <= high; ++c) escaped[c] = true;
  }
  unsigned long first = 0;
  while (std::getline(data, line)) {
    std::istringstream fields(line);
    std::string code, name, category;
    std::getline(fields, code, ';');
    std::getline(fields, name, ';');
    std::getline(fields, category, ';');
    const unsigned long c = std::stoul(code, nullptr, 16);
    if (name.ends_with(", First>")) {
      first = c;
      continue;
    }
    const unsigned long start = name.ends_with(", Last>") ? first : c;
    if (category == "Cc" || category == "Zl" || category == "Zp" || category == "Cf") {
      for (unsigned long d = start; d <= c; ++d) escaped[d] = true;
    }
  }
  int wrong = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF && wrong < 10; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string character;
    AppendCodePoint(c, character);
    const bool isEscaped = DisplayText(character) != character;
    if (isEscaped != escaped[c]) {
      ++wrong;
      ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(c)
                    << (isEscaped ? " is escaped" : " is not escaped");
    }
  }
}

}  // namespace
}  // namespace tamwick

namespace tamwick {
namespace {

// Each unit up to where its rounded value would read 1024.
TEST(SizeText, ReadsAsAPersonSaysIt) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {115200, "112.5 KiB"},
      {1048575, "1.0 MiB"},
      {314572800, "300.0 MiB"},
      {std::uint64_t{5} << 40, "5.0 TiB"},
      {~std::uint64_t{0}, "16.0 EiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace tamwick

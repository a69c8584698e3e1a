#include "sysutils/case_fold.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace tamwick {
namespace {

TEST(SimpleCaseFold, FoldsWhatAFolderThatIgnoresCaseTakesForOneLetter) {
  struct Case {
    char32_t from;
    char32_t to;
  };
  const Case cases[] = {
      {U'A', U'a'},
      {U'a', U'a'},
      {U'Z', U'z'},
      {U'@', U'@'},
      {U'[', U'['},
      {U'7', U'7'},
      {U'\u00C0', U'\u00E0'},  // À
      {U'\u00D7', U'\u00D7'},  // ×, amid a run of letters
      {U'\u00DF', U'\u00DF'},  // ß: only a full folding ("ss"), none of one letter
      {U'\u0100', U'\u0101'},
      {U'\u0101', U'\u0101'},
      {U'\u012E', U'\u012F'},  // Ā ā Į
      {U'\u0130', U'\u0130'},  // İ: only a full or a Turkic folding
      {U'\u017F', U's'},       // ſ
      {U'\u03A3', U'\u03C3'},
      {U'\u03C2', U'\u03C3'},
      {U'\u03C3', U'\u03C3'},  // Σ ς σ
      {U'\u0416', U'\u0436'},  // Ж
      {U'\u1E9E', U'\u00DF'},  // ẞ: the simple folding of status S
      {U'\u212A', U'k'},       // the Kelvin sign
      {U'\u13F8', U'\u13F0'},
      {U'\uAB70', U'\u13A0'},          // Cherokee folds to its capitals
      {U'\uFF21', U'\uFF41'},          // full-width A
      {U'\U00010400', U'\U00010428'},  // Deseret
      {U'\U0001E900', U'\U0001E922'},  // Adlam
      {U'\U0010FFFF', U'\U0010FFFF'},
      {U'\0', U'\0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(SimpleCaseFold(c.from)), static_cast<std::uint32_t>(c.to))
        << std::hex << static_cast<std::uint32_t>(c.from);
  }
}

// Every code point against Unicode's own file, where the system has it (Debian: unicode-data).
TEST(SimpleCaseFold, AgreesWithCaseFoldingTxtOnEveryCodePoint) {
  std::ifstream file("/usr/share/unicode/CaseFolding.txt");
  std::string line;
  if (!file || !std::getline(file, line)) GTEST_SKIP() << "no CaseFolding.txt here";
  if (line.find("CaseFolding-15.0.0.txt") == std::string::npos) {
    GTEST_SKIP() << "the table was made from Unicode 15.0.0; this file is " << line;
  }
  std::map<char32_t, char32_t> folds;
  while (std::getline(file, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string code, status, mapping;
    if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') ||
        !std::getline(fields, mapping, ';')) {
      continue;
    }
    if (status == " C" || status == " S") {
      folds[static_cast<char32_t>(std::stoul(code, nullptr, 16))] =
          static_cast<char32_t>(std::stoul(mapping, nullptr, 16));
    }
  }
  ASSERT_GT(folds.size(), 1400u);
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    const auto fold = folds.find(c);
    const char32_t expected = fold == folds.end() ? c : fold->second;
    if (SimpleCaseFold(c) != expected) {
      ++wrong;
      ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(c) << " folds to "
                    << static_cast<std::uint32_t>(SimpleCaseFold(c)) << ", not "
                    << static_cast<std::uint32_t>(expected);
    }
  }
}

TEST(AppendCaseFolded, FoldsEveryCodePointOfUtf8Text) {
  struct Case {
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"", ""},
      {"Maps/One.MAP", "maps/one.map"},
      {"\u03A3\u03C2\u03C3", "\u03C3\u03C3\u03C3"},
      {"\u212Aelvin", "kelvin"},                         // three bytes become one
      {"\u023A", "\u2C65"},                              // two bytes become three
      {"\U00010400x", "\U00010428x"},                    // four bytes
      {"a\xff\xc3(\xe2\x82Z", "a\xff\xc3(\xe2\x82z"},    // bytes that are not UTF-8 stay
      {"\xc0\xc1\xed\xa0\x80", "\xc0\xc1\xed\xa0\x80"},  // overlong, a surrogate: no letters
  };
  for (const Case& c : cases) {
    std::string out = "kept:";
    AppendCaseFolded(c.from, out);
    EXPECT_EQ(out, "kept:" + c.to) << c.from;
  }
}

}  // namespace
}  // namespace tamwick

#include "sysutils/display_text.h"

#include <gtest/gtest.h>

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
      {"\u061B\u061D\u200D\u2027\u202F\u2065\u206A", "\u061B\u061D\u200D\u2027\u202F\u2065\u206A"},
      {"données/名前/\U0001F600", "données/名前/\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayText(c.text), c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace tamwick

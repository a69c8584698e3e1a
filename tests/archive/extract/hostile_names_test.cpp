// Entry names written to escape or confuse: each is refused with a report or lands at a path
// inside the target, the archive goes on, and nothing appears outside the target (the check
// behind ExtractAndCheck watches the folders around it).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/extraction_check.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

// What one hostile entry must lead to; the switch in the test gives each value its checks.
// kRefused and kNotWritten both expect exactly one failure and differ only in its kind, while
// kEither accepts a written file or a failure as long as the two add up.
enum class Outcome { kRefused, kNotWritten, kWritten, kFolder, kEither };

struct Case {
  const char* what;
  std::u16string name;
  Outcome outcome;
  std::string path = {};  // for kWritten: where it lands below the target
};

// `units` caps the length of the result and is not a repeat count; only whole copies go in.
// Repeat(u"../", 32767) stops at 10,922 copies, 32,766 units, since one more would pass the cap.
// `unit` must not be empty, or the loop never ends.
std::u16string Repeat(const std::u16string& unit, std::size_t units) {
  std::u16string out;
  while (out.size() + unit.size() <= units) out += unit;
  return out;
}

// Levels of 255 units (the longest name a folder may have here), 32,767 units in all.
std::u16string LongDeepName() {
  // Each round adds 255 letters and a slash, so 127 rounds give 32,512 units.
  std::u16string name;
  while (name.size() + 256 <= 32767) name += std::u16string(255, u'l') + u'/';
  // The 255 units left make the 128th level. It has no slash after it, so the name stands for a
  // file and not a folder.
  name += std::u16string(32767 - name.size(), u'l');
  return name;
}

// Narrows each unit to one byte, which is valid UTF-8 only while every unit is ASCII.
std::string Utf8Levels(const std::u16string& ascii) {
  return std::string(ascii.begin(), ascii.end());
}

TEST(HostileNames, AreRefusedOrKeptInsideTheTarget) {
  const std::u16string deep = LongDeepName();
  // Names holding a zero unit are built with an explicit length, because a bare literal would end
  // at the first zero and the rest would never reach the archive.
  const Case cases[] = {
      {"parent level", u"..", Outcome::kRefused},
      {"parent levels in the middle", u"a/../../b", Outcome::kRefused},
      {"parent level with a backslash", u"..\\x", Outcome::kRefused},
      {"parent level at the end", u"a/..", Outcome::kRefused},
      {"parent level after a leading slash", u"/../x", Outcome::kRefused},
      {"absolute path", u"/abs", Outcome::kWritten, "abs"},
      {"drive letter", u"C:\\x", Outcome::kWritten, "C:/x"},
      {"network share", u"\\\\server\\share\\x", Outcome::kWritten, "server/share/x"},
      {"zero unit in the middle", std::u16string(u"a\0b", 3), Outcome::kWritten, "a"},
      {"zero unit hiding a parent level", std::u16string(u"a\0/../../b", 10), Outcome::kWritten,
       "a"},
      {"control characters", u"\x01\x1f\x7f", Outcome::kWritten, "\x01\x1f\x7f"},
      {"line break", u"line\nbreak", Outcome::kWritten, "line\nbreak"},
      {"three dots are a name", u"...", Outcome::kWritten, "..."},
      {"fullwidth dots are a name", u"\uFF0E\uFF0E/x", Outcome::kWritten, "\uFF0E\uFF0E/x"},
      {"unpaired surrogate", std::u16string(1, char16_t(0xD800)), Outcome::kWritten, "\uFFFD"},
      {"current level only", u".", Outcome::kRefused},
      {"empty", u"", Outcome::kRefused},
      {"names a folder", u"folder/", Outcome::kFolder},
      {"32,767 units in one level", std::u16string(32767, u'n'), Outcome::kNotWritten},
      {"32,767 units in levels of 255, longer than any path", deep, Outcome::kWritten,
       Utf8Levels(deep)},
      {"parent levels as long as names go", Repeat(u"../", 32767), Outcome::kRefused},
      {"32,767 units of slashes", std::u16string(32767, u'/'), Outcome::kRefused},
      // 16,384 levels: written, or refused once descriptors run out; either way inside.
      {"32,767 units in one-letter levels", Repeat(u"a/", 32766) + u"a", Outcome::kEither},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArchivePlan layout;
    // The harmless second entry shows that the run got past the hostile one.
    layout.entries = {{c.name, "hostile"}, {U16("after"), "after"}};
    const auto x = ExtractAndCheck(BuildArchive(layout));
    EXPECT_TRUE(x.violations.empty()) << x.Describe();
    ASSERT_EQ(x.entries.size(), 2u);
    EXPECT_EQ(x.tree.count("after"), 1u) << "the archive did not go on";
    const auto& failures = x.entries[0].failures;
    switch (c.outcome) {
      case Outcome::kRefused:
      case Outcome::kNotWritten: {
        const auto kind = c.outcome == Outcome::kRefused ? ExtractFailure::Kind::kRefusedName
                                                         : ExtractFailure::Kind::kNotWritten;
        // Fatal, because the next line reads failures[0].
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].kind, kind) << failures[0].LogLine();
        // Only "after" is left, so the hostile entry made no file.
        EXPECT_EQ(x.tree.size(), 1u);
        break;
      }
      case Outcome::kWritten:
        EXPECT_TRUE(failures.empty()) << failures[0].LogLine();
        EXPECT_EQ(x.tree.size(), 2u);
        // With two files in the tree, one of them "after", this pins the other to the expected
        // path.
        EXPECT_EQ(x.tree.count(c.path), 1u);
        break;
      case Outcome::kFolder:
        EXPECT_TRUE(failures.empty()) << failures[0].LogLine();
        // The tree counts files, so a folder entry adds nothing to it.
        EXPECT_EQ(x.tree.size(), 1u);
        break;
      case Outcome::kEither:
        // No failure means both files are there; one failure leaves "after" alone.
        EXPECT_EQ(x.tree.size(), 2u - failures.size());
        break;
    }
  }
}

}  // namespace
}  // namespace tamwick::testing

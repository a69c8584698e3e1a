/*
 * Checks how texts are translated, counted and filled in, how a language is chosen, and how plural
 * rules are parsed and evaluated. SelectLanguage sets a language that Tr and Counted then use
 * without being told it, so the tests that touch it share a fixture that puts English back.
 * LanguageFromSettings is tested apart from that, by the code it returns for given environment
 * variables. The PluralRule test needs no fixture, since it works on rules of its own.
 */
#include "sysutils/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sysutils/plural_rule.h"

namespace tamwick {
namespace {

// Every test leaves English in force, as the programs' tests expect it.
class Catalogue : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a failure in one language does not spread to
  // the next test.
  void TearDown() override { SelectLanguage("C"); }
};

TEST_F(Catalogue, EnglishUntilALanguageIsSelected) {
  EXPECT_EQ(SelectedLanguage(), "");
  EXPECT_STREQ(Tr("Cancelled at {1}."), "Cancelled at {1}.");
  // The count both picks the form and fills {1}.
  EXPECT_EQ(Counted("{1} existing file kept.", "{1} existing files kept.", 1),
            "1 existing file kept.");
  EXPECT_EQ(Counted("{1} existing file kept.", "{1} existing files kept.", 2),
            "2 existing files kept.");
  EXPECT_STREQ(Tr("a text no catalogue has"), "a text no catalogue has");
}

// The plural forms of the two languages with three, for the counts that tell them apart.
TEST_F(Catalogue, PluralFormsFollowEachLanguagesRule) {
  // 21 tells Polish from Russian: Russian gives it the form of 1, Polish the form of 5. 11 ends in
  // 1 too, but Russian counts it with 5.
  struct Case {
    const char* language;
    std::uint64_t count;
    const char* expected;
  } const cases[] = {
      {"pl", 1, "Zachowano 1 istniejący plik."},
      {"pl", 2, "Zachowano 2 istniejące pliki."},
      {"pl", 5, "Zachowano 5 istniejących plików."},
      {"pl", 21, "Zachowano 21 istniejących plików."},
      {"pl", 22, "Zachowano 22 istniejące pliki."},
      {"ru", 1, "Сохранён 1 существующий файл."},
      {"ru", 2, "Сохранено 2 существующих файла."},
      {"ru", 5, "Сохранено 5 существующих файлов."},
      {"ru", 21, "Сохранён 21 существующий файл."},
      {"ru", 11, "Сохранено 11 существующих файлов."},
      {"de", 1, "1 vorhandene Datei behalten."},
      {"de", 21, "21 vorhandene Dateien behalten."},
  };
  for (const Case& c : cases) {
    // Goes from one language straight to the next, with no return to English between them.
    ASSERT_TRUE(SelectLanguage(c.language)) << c.language;
    EXPECT_EQ(Counted("{1} existing file kept.", "{1} existing files kept.", c.count), c.expected)
        << c.language << " " << c.count;
  }
}

TEST_F(Catalogue, PlaceholdersMayBeReorderedAndBracesEscaped) {
  EXPECT_EQ(Fill("{2} of {1}", {"20", "3"}), "3 of 20");
  // "{{" yields one plain brace, so the "1}" after it is no placeholder. {3} stays as written
  // because only one value is given.
  EXPECT_EQ(Fill("{{1} is {1}; {3} has no value", {"x"}), "{1} is x; {3} has no value");
  ASSERT_TRUE(SelectLanguage("ru"));
  // The count is {1}, so the listed values start at {2}. The form follows the Russian rule for 21,
  // not the English choice between the two texts.
  EXPECT_EQ(Counted("Stopped after {2} of {1} file.", "Stopped after {2} of {1} files.", 21, {"4"}),
            "Остановлено после 4 из 21 файла.");
}

TEST_F(Catalogue, ACodeIsMatchedByItsLanguageWhenNoRegionHasOne) {
  EXPECT_TRUE(SelectLanguage("ru_RU.UTF-8"));
  EXPECT_EQ(SelectedLanguage(), "ru");
  EXPECT_TRUE(SelectLanguage("de-AT"));
  EXPECT_EQ(SelectedLanguage(), "de");
  // English is accepted, yet its name is the empty string, the same as when nothing was selected.
  EXPECT_TRUE(SelectLanguage("en_GB.UTF-8"));
  EXPECT_EQ(SelectedLanguage(), "");
  EXPECT_FALSE(SelectLanguage("xx"));
  EXPECT_EQ(SelectedLanguage(), "");
  EXPECT_STREQ(Tr("Cancelled at {1}."), "Cancelled at {1}.");
}

#ifndef _WIN32
TEST_F(Catalogue, TheUsersSettingsAreReadAsGettextReadsThem) {
  // An empty variable counts as unset. LC_ALL goes before LC_MESSAGES, and that before LANG;
  // LANGUAGE is heeded only when these name a locale other than C.
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
    const char* expected;
  } const cases[] = {
      {"", "", "de_DE.UTF-8", "", "de_DE.UTF-8"},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", "", "fr_FR.UTF-8"},
      {"C", "", "de_DE.UTF-8", "ru", "C"},        // the C locale ignores LANGUAGE
      {"", "", "", "ru", "C"},                    // as does no locale at all
      {"", "", "de_DE.UTF-8", "xx:pl:fr", "pl"},  // the first of LANGUAGE's list it knows
      {"", "", "en_US.UTF-8", "es", "es"},
      {"", "", "en_US.UTF-8", "xx", "en_US.UTF-8"},
  };
  // Each row sets all four variables, so neither the row before nor the caller's environment shows
  // through.
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.lcAll, 1);
    ::setenv("LC_MESSAGES", c.lcMessages, 1);
    ::setenv("LANG", c.lang, 1);
    ::setenv("LANGUAGE", c.language, 1);
    // A locale comes back whole, region and encoding included; cutting it down to a language is
    // left to SelectLanguage.
    EXPECT_EQ(LanguageFromSettings(), c.expected)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang << "|" << c.language;
  }
  ::setenv("LC_ALL", "C", 1);
}
#endif

TEST(PluralRule, EvaluatesCExpressionsWithTheirPrecedence) {
  // For 111, n%10 is 1 but n%100 is 11, so the first condition fails and n != 0 gives form 1; for
  // 0 both conditions fail, which leaves 2.
  struct Case {
    const char* forms;
    std::uint64_t n;
    int expected;
  } const cases[] = {
      {"nplurals=1; plural=0;", 7, 0},
      {"nplurals=2; plural=(n != 1);", 1, 0},
      {"nplurals=2; plural=n>1;", 0, 0},
      {"nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2;", 111, 1},
      {"nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2;", 0, 2},
      {"nplurals=4; plural=(n==1) ? 0 : (n==2) ? 1 : (n>10 && n%10==0) ? 2 : 3;", 20, 2},
      {"nplurals=2; plural=!(n<=1);", 1, 0},
      {"nplurals=2; plural=1 + 2 * 3 - 7;", 1, 0},
      {"nplurals=2; plural=n==1 || n==21;", 21, 1},
      {"nplurals=2; plural=5;", 1, 0},  // out of range: the first form
  };
  for (const Case& c : cases) {
    const auto rule = PluralRule::Parse(c.forms);
    // An ASSERT, because the next line dereferences the rule.
    ASSERT_TRUE(rule) << c.forms;
    EXPECT_EQ(rule->FormFor(c.n), c.expected) << c.forms << " n=" << c.n;
  }
  // In turn: no nplurals, no plural, an open parenthesis, a choice without its else part, and a
  // name other than n. Parse must refuse each one whole.
  for (const char* broken : {"plural=n;", "nplurals=2;", "nplurals=2; plural=(n;",
                             "nplurals=2; plural=n ? 1;", "nplurals=2; plural=x;"}) {
    EXPECT_FALSE(PluralRule::Parse(broken)) << broken;
  }
}

}  // namespace
}  // namespace tamwick

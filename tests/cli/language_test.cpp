// The command line in the user's language: --lang, anywhere before "--", and English otherwise.
#include <gtest/gtest.h>

#include "sysutils/catalogue.h"
#include "tests/cli/cli_run.h"

namespace tamwick {
namespace {

using testing::Cli;

TEST(Language, TheHelpAndMessagesSpeakTheLanguageAskedFor) {
  const auto german = Cli({"--lang=de", "--help"});
  EXPECT_EQ(german.status, 0);
  EXPECT_EQ(german.out.rfind("Aufruf: tamwick-cli COMMAND", 0), 0u) << german.out;
  const auto russian = Cli({"extract", "--lang", "ru", "--help"});
  EXPECT_EQ(russian.out.rfind("Использование: tamwick-cli extract", 0), 0u) << russian.out;
  // Once the run is over, English again: the language is the run's own.
  EXPECT_EQ(SelectedLanguage(), "");
  EXPECT_EQ(Cli({"--help"}).out.rfind("Usage: tamwick-cli", 0), 0u);
}

TEST(Language, AnUnknownLanguageIsSaidAndTheRunGoesOnInEnglish) {
  const auto run = Cli({"--lang=xx", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tamwick-cli: no messages in \"xx\"; they stay in English\n");
  EXPECT_EQ(run.out.rfind("Usage: ", 0), 0u);
  // After "--" it is a name like any other.
  const auto named = Cli({"list", "--", "--lang=de"});
  EXPECT_NE(named.err.find("--lang=de"), std::string::npos) << named.err;
}

}  // namespace
}  // namespace tamwick

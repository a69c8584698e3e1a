// The command line in the user's language: --lang, anywhere before "--", and English otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sysutils/catalogue.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using testing::BuildArchive;
using testing::Cli;
using testing::TempDir;
using testing::U16;
using testing::WriteFile;

// The match is byte for byte and case sensitive, so the expected parts must be in the same UTF-8
// form as the program's output.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Language, TheHelpAndMessagesSpeakTheLanguageAskedFor) {
  // The option comes before the command here and is joined to its value by "="; the Russian run
  // below puts it after the command, with the value as an argument of its own.
  const auto german = Cli({"--lang=de", "--help"});
  EXPECT_EQ(german.status, 0);
  // rfind with a start of 0 can match at the first character or not at all, so a result of 0 means
  // that the output begins with this text.
  EXPECT_EQ(german.out.rfind("Aufruf: tamwick-cli COMMAND", 0), 0u) << german.out;
  const auto russian = Cli({"extract", "--lang", "ru", "--help"});
  EXPECT_EQ(russian.out.rfind("Использование: tamwick-cli extract", 0), 0u) << russian.out;
  // Once the run is over, English again: the language is the run's own.
  EXPECT_EQ(SelectedLanguage(), "");
  EXPECT_EQ(Cli({"--help"}).out.rfind("Usage: tamwick-cli", 0), 0u);
}

TEST(Language, AnUnknownLanguageIsSaidAndTheRunGoesOnInEnglish) {
  const auto run = Cli({"--lang=xx", "--help"});
  // A language without messages gives a warning and no failure: the notice goes to the error
  // output, while the help still arrives on the standard output with status 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tamwick-cli: no messages in \"xx\"; they stay in English\n");
  EXPECT_EQ(run.out.rfind("Usage: ", 0), 0u);
  // After "--" it is a name like any other.
  const auto named = Cli({"list", "--", "--lang=de"});
  EXPECT_NE(named.err.find("--lang=de"), std::string::npos) << named.err;
}

// Every part of the help a person reads: headings, descriptions, the notes below them.
TEST(Language, TheWholeHelpIsInTheLanguage) {
  const auto german = Cli({"--lang=de", "extract", "--help"});
  EXPECT_TRUE(Has(german.out, "\nOptionen:\n")) << german.out;
  EXPECT_TRUE(Has(german.out, "Nur Fehler ausgeben")) << german.out;
  EXPECT_TRUE(Has(german.out, "Ein Muster passt auf den ganzen gespeicherten Namen")) << german.out;
  const auto russian = Cli({"--lang=ru", "--help"});
  EXPECT_TRUE(Has(russian.out, "\nКоманды:\n")) << russian.out;
  EXPECT_TRUE(Has(russian.out, "Код выхода: 0 всё хорошо")) << russian.out;
  // What a person types stays as typed.
  EXPECT_TRUE(Has(russian.out, "  tamwick-cli extract -C out -i \"maps/*\" Data.rwd\n"));
}

TEST(Language, UsageErrorsAndOutcomeLinesAreInTheLanguage) {
  const auto missing = Cli({"--lang=de", "list"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "tamwick-cli: list nimmt ein oder mehrere Archive\nSiehe 'tamwick-cli --help'.\n");
  // 99 lies outside 1 to 64, so the message must quote the value as typed and then give the hint
  // in Russian too.
  const auto jobs = Cli({"--lang=ru", "extract", "--jobs=99", "Data.rwd"});
  EXPECT_TRUE(Has(jobs.err, "'99' — не число от 1 до 64")) << jobs.err;
  EXPECT_TRUE(Has(jobs.err, "Попробуйте 'tamwick-cli --help'.")) << jobs.err;

  TempDir dir;
  testing::ArchivePlan plan;
  // One entry, whose file is already in the output folder with other bytes, makes the count of
  // kept files exactly 1, so each language has to use its singular.
  plan.entries = {{U16("a.txt"), "new"}};
  WriteFile(dir / "Data.rwd", BuildArchive(plan));
  std::filesystem::create_directories(dir.path() / "out");
  WriteFile(dir / "out/a.txt", "old");
  // The runs below share one folder. --overwrite=none leaves "old" in place, so each later run
  // finds the same single existing file.
  const auto kept =
      Cli({"--lang=fr", "extract", "--overwrite=none", "-o", dir / "out", dir / "Data.rwd"});
  EXPECT_TRUE(Has(kept.out, "\n1 fichier existant conservé.\n")) << kept.out;
  const auto keptPl =
      Cli({"--lang=pl", "extract", "--overwrite=none", "-o", dir / "out", dir / "Data.rwd"});
  EXPECT_TRUE(Has(keptPl.out, "\nZachowano 1 istniejący plik.\n")) << keptPl.out;
  // Without --lang, the tests' English.
  EXPECT_TRUE(Has(Cli({"extract", "--overwrite=none", "-o", dir / "out", dir / "Data.rwd"}).out,
                  "\n1 existing file kept.\n"));
}

// A line with a count takes the form each language's rule picks for it.
TEST(Language, WrittenEntriesAreCountedInEachLanguagesForms) {
  // The counts are chosen to tell the plural rules apart. 1, 2 and 5 take three different forms in
  // both languages; 21 goes with 5 in Polish ("wpisów") but with 1 in Russian ("запись").
  struct Case {
    const char* language;
    int files;
    const char* expected;
  } const cases[] = {
      {"pl", 1, "Zapisano {1}: 1 wpis\n"},   {"pl", 2, "Zapisano {1}: 2 wpisy\n"},
      {"pl", 5, "Zapisano {1}: 5 wpisów\n"}, {"pl", 21, "Zapisano {1}: 21 wpisów\n"},
      {"ru", 1, "Записан {1}: 1 запись\n"},  {"ru", 2, "Записан {1}: 2 записи\n"},
      {"ru", 5, "Записан {1}: 5 записей\n"}, {"ru", 21, "Записан {1}: 21 запись\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The folder is named by the count alone, so the Polish and the Russian case with 5 files both
    // use "in5". The second one writes f0 to f4 again with the same bytes, and the count stays
    // right.
    const std::string folder = dir / ("in" + std::to_string(c.files));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < c.files; ++i) WriteFile(folder + "/f" + std::to_string(i), "x");
    // Language and count together give each case its own archive, such as "pl21.rwd". A shared
    // name would meet the file of an earlier case, which create does not replace without --force.
    const std::string archive = dir / (std::string(c.language) + std::to_string(c.files) + ".rwd");
    const auto run = Cli({"--lang", c.language, "create", archive, folder});
    // Fill puts the archive's path in place of {1}; the number is already written out in the
    // table. The whole output is compared, so an extra line would fail as well.
    EXPECT_EQ(run.out, Fill(c.expected, {archive})) << c.language << " " << c.files << run.err;
  }
}

}  // namespace
}  // namespace tamwick

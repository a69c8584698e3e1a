// The texts a person reads, in the user's language. Every such text is written in English in the
// code and looked up here by its English; a language without a translation of it shows the English.
// The translations are gettext catalogues (po/*.po), compiled into the programs at build time.
//
// Until SelectLanguage runs, everything is English: tests and library callers see the texts as
// written. The programs choose the user's language at start (or the one --lang names).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tamwick {

// Marks a text for the catalogue where it is defined but translated later (a table's caption,
// a command-line option's description looked up when the help is printed).
#define N_(text) text

// `english` in the selected language.
const char* Tr(const char* english);
// The form of `singular`/`plural` for `count` as the selected language's plural rule picks it.
const char* TrN(const char* singular, const char* plural, std::uint64_t count);

// `pattern` with "{1}", "{2}"... replaced by `values` in turn; "{{" gives "{". Translations may
// reorder the placeholders.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);
// TrN then Fill, with the count itself as {1}: Counted("{1} file", "{1} files", n).
std::string Counted(const char* singular, const char* plural, std::uint64_t count,
                    std::initializer_list<std::string_view> more = {});

// Selects `code` ("de", "pt_BR", "ru_RU.UTF-8"; "C", "POSIX" or "en" for English); false when no
// catalogue answers to it, and English is then in force.
bool SelectLanguage(std::string_view code);
// The language the user's settings ask for, as SelectLanguage takes it: on POSIX, LC_ALL,
// LC_MESSAGES, LANG and then LANGUAGE's list (ignored under the C locale), as gettext reads
// them; on Windows, LC_ALL=C if set, else the user's UI languages. The first with a catalogue.
std::string LanguageFromSettings();
// The language in force: "" for English.
const std::string& SelectedLanguage();
// The languages that have a catalogue.
std::vector<std::string> Languages();

}  // namespace tamwick

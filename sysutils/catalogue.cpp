/*
 * Turns the embedded .mo bytes into a lookup table and answers translation calls from it.
 * SelectLanguage finds the bytes for a language code, has them read into a map and a plural rule,
 * and keeps both in one static Selection. Tr and TrN look texts up there and hand back the
 * caller's English where nothing matches. Counted chains TrN with the placeholder filling that
 * Fill also uses. LanguageFromSettings only works out a code from the environment; it takes effect
 * once passed to SelectLanguage.
 */
#include "sysutils/catalogue.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "sysutils/catalogue_data.h"
#include "sysutils/plural_rule.h"

#ifdef _WIN32
#include <windows.h>

#include "sysutils/wide_text.h"
#endif

namespace tamwick {

namespace {

// One catalogue read out of its .mo bytes: its English texts (a plural entry's singular) to their
// translations (a plural entry's forms, separated by NULs), both pointing into the bytes.
struct Catalogue {
  std::unordered_map<std::string_view, std::string_view> texts;
  PluralRule rule;
};

// Copies with memcpy because `at` need not be aligned. The caller must have checked that four
// bytes remain there. Swapping turns 0x11223344 into 0x44332211.
std::uint32_t Word(const unsigned char* bytes, std::size_t at, bool swapped) {
  std::uint32_t word;
  std::memcpy(&word, bytes + at, 4);
  if (swapped)
    word = (word >> 24) | ((word >> 8) & 0xff00) | ((word << 8) & 0xff0000) | (word << 24);
  return word;
}

// The string the table at `table` holds at `index`; empty when it lies outside the bytes.
std::string_view TableString(const catalogue_data::Compiled& mo, std::uint32_t table,
                             std::uint32_t index, bool swapped) {
  // Each table entry is 8 bytes, a length and then an offset: with the table at 28, index 2 is
  // read at 44.
  const std::size_t at = std::size_t{table} + std::size_t{index} * 8;
  if (at + 8 > mo.size) return {};
  const std::uint32_t length = Word(mo.bytes, at, swapped);
  const std::uint32_t offset = Word(mo.bytes, at + 4, swapped);
  // `>=` rather than `>` leaves room for the NUL that follows each string in a .mo file and is not
  // counted in its length; Tr and TrN return these pointers as C strings.
  if (std::size_t{offset} + length >= mo.size) return {};
  return {reinterpret_cast<const char*>(mo.bytes) + offset, length};
}

std::optional<Catalogue> Read(const catalogue_data::Compiled& mo) {
  // The fixed .mo header is seven 32-bit words, so the reads below stay inside the bytes.
  if (mo.size < 28) return std::nullopt;
  const std::uint32_t magic = Word(mo.bytes, 0, false);
  // The magic number read back to front means the file was written in the other byte order, so
  // every later word needs swapping.
  const bool swapped = magic == 0xde120495;
  if (!swapped && magic != 0x950412de) return std::nullopt;
  const std::uint32_t count = Word(mo.bytes, 8, swapped);
  const std::uint32_t originals = Word(mo.bytes, 12, swapped);
  const std::uint32_t translations = Word(mo.bytes, 16, swapped);
  Catalogue catalogue;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view english = TableString(mo, originals, i, swapped);
    const std::string_view translated = TableString(mo, translations, i, swapped);
    // The entry with the empty original carries the catalogue's header lines, not a text. An
    // original outside the bytes also reads as empty, so it is never stored.
    if (english.empty()) {
      const std::size_t at = translated.find("Plural-Forms:");
      if (at != std::string_view::npos) {
        const std::string_view forms = translated.substr(at + 13);
        if (auto rule = PluralRule::Parse(forms.substr(0, forms.find('\n'))))
          catalogue.rule = std::move(*rule);
      }
      continue;
    }
    // A plural entry's original is "singular\0plural"; cutting at the NUL makes the singular the
    // key. Untranslated entries are left out so that lookups fall back to English.
    if (!translated.empty()) catalogue.texts[english.substr(0, english.find('\0'))] = translated;
  }
  return catalogue;
}

struct Selection {
  std::string language;
  std::optional<Catalogue> catalogue;
};

// A function-local static is built on first use, so a lookup during another file's static
// initialisation finds it ready.
Selection& Selected() {
  static Selection selection;
  return selection;
}

// "ru_RU.UTF-8@latin" -> "ru_RU"; its language alone -> "ru".
std::string WithoutCodeset(std::string_view code) {
  return std::string(code.substr(0, code.find_first_of(".@")));
}

const catalogue_data::Compiled* Find(std::string_view code) {
  const std::string full = WithoutCodeset(code);
  const std::string language = full.substr(0, full.find_first_of("_-"));
  // The full code goes first so that a regional catalogue wins over the plain language: "de_AT"
  // tries "de_AT", then "de".
  for (const std::string& name : {full, language}) {
    for (std::size_t i = 0; i < catalogue_data::kCompiledCount; ++i)
      if (name == catalogue_data::kCompiled[i].language) return &catalogue_data::kCompiled[i];
  }
  return nullptr;
}

// An empty code counts as English too, so callers that must tell "unset" apart test for that
// themselves.
bool IsEnglishOrC(std::string_view code) {
  const std::string language = WithoutCodeset(code);
  return language.empty() || language == "C" || language == "POSIX" ||
         language.substr(0, 2) == "en";
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// LANGUAGE's list, then the locale itself: the first that has a catalogue or is English.
std::string FirstKnown(const std::string& list, const std::string& locale) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string_view code(list.data() + start, end - start);
    // English ends the search although it needs no catalogue: "en:de" gives "en", not "de".
    if (!code.empty() && (IsEnglishOrC(code) || Find(code) != nullptr)) return std::string(code);
    // After the last item `end` is the list's size, so `start` passes it and the loop ends.
    start = end + 1;
  }
  return locale;
}

#ifdef _WIN32
std::string UserInterfaceLanguages() {
  // The first call, without a buffer, only asks for the size needed.
  ULONG count = 0, size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
    return {};
  std::wstring names(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
  std::string list;
  // The names come one after another, each ended by a NUL, with an empty name closing the list;
  // they are joined with colons, as FirstKnown expects.
  for (const wchar_t* name = names.c_str(); *name != L'\0'; name += std::wcslen(name) + 1)
    list += (list.empty() ? "" : ":") + Utf8FromWide(name);
  return list;
}
#endif

}  // namespace

const char* Tr(const char* english) {
  const Selection& selected = Selected();
  if (!selected.catalogue) return english;
  const auto found = selected.catalogue->texts.find(english);
  return found == selected.catalogue->texts.end() ? english : found->second.data();
}

const char* TrN(const char* singular, const char* plural, std::uint64_t count) {
  const Selection& selected = Selected();
  if (selected.catalogue) {
    const auto found = selected.catalogue->texts.find(singular);
    if (found != selected.catalogue->texts.end()) {
      std::string_view forms = found->second;
      // Skips one NUL-ended form per step: for form 2 of "a\0b\0c" it drops "a", then "b", and
      // returns "c". When the rule asks for more forms than the entry has, the first one is used.
      for (int form = selected.catalogue->rule.FormFor(count); form > 0; --form) {
        const std::size_t end = forms.find('\0');
        if (end == std::string_view::npos) return found->second.data();
        forms.remove_prefix(end + 1);
      }
      return forms.data();
    }
  }
  return count == 1 ? singular : plural;
}

namespace {

// Goes over the pattern once and never rescans what it inserts, so a value that itself contains
// "{1}" appears unchanged.
std::string FillFrom(std::string_view pattern, const std::string_view* values, std::size_t count) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '{' && at + 1 < pattern.size() && pattern[at + 1] == '{') {
      text += '{';
      ++at;
      continue;
    }
    const std::size_t close = c == '{' ? pattern.find('}', at) : std::string_view::npos;
    const std::string_view number = close == std::string_view::npos
                                        ? std::string_view()
                                        : pattern.substr(at + 1, close - at - 1);
    // Only a single digit from 1 up to the number of values is a placeholder; with two values,
    // "{3}" stays in the text as written.
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9' &&
        static_cast<std::size_t>(number[0] - '1') < count) {
      text += values[number[0] - '1'];
      at = close;
      continue;
    }
    text += c;
  }
  return text;
}

}  // namespace

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return FillFrom(pattern, values.begin(), values.size());
}

std::string Counted(const char* singular, const char* plural, std::uint64_t count,
                    std::initializer_list<std::string_view> more) {
  // `values` holds only views, so this string must live until FillFrom returns.
  const std::string number = std::to_string(count);
  std::vector<std::string_view> values{number};
  values.insert(values.end(), more.begin(), more.end());
  return FillFrom(TrN(singular, plural, count), values.data(), values.size());
}

bool SelectLanguage(std::string_view code) {
  Selection& selected = Selected();
  // Clearing first leaves English in force on every path that returns without a catalogue.
  selected = Selection{};
  if (IsEnglishOrC(code)) return true;
  const catalogue_data::Compiled* mo = Find(code);
  if (mo == nullptr) return false;
  selected.catalogue = Read(*mo);
  // Keeps the catalogue's own name, not the requested code: "de_AT" served by "de" is reported as
  // "de".
  if (selected.catalogue) selected.language = mo->language;
  return selected.catalogue.has_value();
}

std::string LanguageFromSettings() {
  std::string locale = Environment("LC_ALL");
#ifdef _WIN32
  // An unset LC_ALL also passes IsEnglishOrC, hence the second test; without it the user's
  // languages would never be consulted.
  if (IsEnglishOrC(locale) && !locale.empty()) return "C";
  return FirstKnown(Environment("LANGUAGE"), FirstKnown(UserInterfaceLanguages(), ""));
#else
  if (locale.empty()) locale = Environment("LC_MESSAGES");
  if (locale.empty()) locale = Environment("LANG");
  // With no locale set, or "C", LANGUAGE is ignored. An English locale still lets it decide:
  // LANG=en_US with LANGUAGE=de gives "de" if that catalogue exists.
  if (IsEnglishOrC(locale) && locale.substr(0, 2) != "en") return "C";
  return FirstKnown(Environment("LANGUAGE"), locale);
#endif
}

const std::string& SelectedLanguage() {
  return Selected().language;
}

std::vector<std::string> Languages() {
  std::vector<std::string> languages;
  for (std::size_t i = 0; i < catalogue_data::kCompiledCount; ++i)
    languages.push_back(catalogue_data::kCompiled[i].language);
  return languages;
}

}  // namespace tamwick

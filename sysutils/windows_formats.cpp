// Regional settings from Windows' date and time patterns, and on Windows a locale's patterns
// read through GetLocaleInfoEx.
#include "sysutils/datetime.h"

#ifdef _WIN32
#include <windows.h>

#include "sysutils/wide_text.h"
#endif

#include <algorithm>
#include <string_view>
#include <vector>

#include "sysutils/date_pattern.h"

namespace tamwick {
namespace {

using namespace date_pattern;

constexpr std::size_t kNone = std::string_view::npos;

// ---- Windows' date and time patterns -----------------------------------------------------------

// A run of one pattern letter, or a literal.
struct PatternPart {
  char letter = 0;  // 0 for a literal
  std::size_t count = 0;
  std::string text;  // a literal's bytes, quotes resolved
};

// Windows patterns know a few letters; text in single quotes is literal, with '' standing for one
// quote inside and outside a quoted run. Any other byte is literal as it stands.
std::vector<PatternPart> SplitWindowsPattern(std::string_view pattern, std::string_view letters) {
  std::vector<PatternPart> parts;
  auto literal = [&parts](std::string_view text) {
    if (parts.empty() || parts.back().letter != 0) parts.push_back({});
    parts.back().text += text;
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        literal("'");
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      std::string text;
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            text += '\'';
            j += 2;
            continue;
          }
          break;
        }
        text += pattern[j++];
      }
      literal(text);
      i = j + 1;
    } else if (letters.find(c) != kNone) {
      std::size_t count = 1;
      while (i + count < pattern.size() && pattern[i + count] == c) ++count;
      parts.push_back({c, count, {}});
      i += count;
    } else {
      literal(pattern.substr(i, 1));
      ++i;
    }
  }
  return parts;
}

bool ReadWindowsDate(std::string_view pattern, RegionalSettings& settings) {
  std::vector<DateToken> tokens;
  for (const PatternPart& part : SplitWindowsPattern(pattern, "dMyg")) {
    if (part.letter == 0) {
      AppendLiteral(tokens, part.text);
      continue;
    }
    const std::size_t n = std::min<std::size_t>(part.count, 4);
    switch (part.letter) {
      case 'd':
        tokens.push_back({true, std::string(n, 'd')});
        break;
      case 'M':
        tokens.push_back({true, std::string(n, 'm')});
        break;
      case 'y':
        // "y" is the year of the century without a leading zero, which the settings cannot
        // show; five letters are the four digits of the Gregorian year.
        if (part.count == 1) return false;
        tokens.push_back({true, part.count == 2 ? "yy" : "yyyy"});
        break;
      default:
        return false;  // the era of a calendar other than the Gregorian one
    }
  }
  return TakeDatePattern(tokens, settings);
}

// The first character of a UTF-8 text, as a "t" pattern shows a designator.
std::string FirstCharacter(const std::string& text) {
  std::size_t end = text.empty() ? 0 : 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(0, end);
}

void ReadWindowsTime(const WindowsLocaleFormats& formats, RegionalSettings& settings) {
  const std::vector<PatternPart> parts = SplitWindowsPattern(formats.timeFormat, "hHmst");
  bool hasHour = false;
  bool hasDesignator = false;
  bool shortDesignator = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PatternPart& part = parts[i];
    if (!hasHour && (part.letter == 'h' || part.letter == 'H')) {
      hasHour = true;
      settings.twentyFourHour = part.letter == 'H';
      settings.hourLeadingZero = part.count >= 2;
      // The separator is what stands alone between the hour and the minutes: "H.mm" has '.',
      // "H' h 'mm" has none that the settings could show, and keeps ':'.
      if (i + 2 < parts.size() && parts[i + 2].letter == 'm') {
        const std::string& between = parts[i + 1].text;
        if (between.size() == 1 && IsAsciiPunct(between[0])) settings.timeSeparator = between[0];
      }
    } else if (!hasDesignator && part.letter == 't') {
      hasDesignator = true;
      settings.designatorFirst = !hasHour;
      shortDesignator = part.count == 1;
    }
  }
  const auto designator = [shortDesignator](const std::string& text) {
    return shortDesignator ? FirstCharacter(text) : text;
  };
  if (!formats.amText.empty()) settings.amDesignator = designator(formats.amText);
  if (!formats.pmText.empty()) settings.pmDesignator = designator(formats.pmText);
}

// ---- Reading the system's settings -------------------------------------------------------------

#ifdef _WIN32
// A missing or unreadable setting is an empty text.
std::string LocaleText(const wchar_t* locale, LCTYPE type) {
  const int size = GetLocaleInfoEx(locale, type, nullptr, 0);
  if (size <= 0) return {};
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  const int written = GetLocaleInfoEx(locale, type, text.data(), size);
  if (written <= 0) return {};
  text.resize(static_cast<std::size_t>(written - 1));
  return Utf8FromWide(text);
}

constexpr LCTYPE kShortMonths[12] = {
    LOCALE_SABBREVMONTHNAME1,  LOCALE_SABBREVMONTHNAME2,  LOCALE_SABBREVMONTHNAME3,
    LOCALE_SABBREVMONTHNAME4,  LOCALE_SABBREVMONTHNAME5,  LOCALE_SABBREVMONTHNAME6,
    LOCALE_SABBREVMONTHNAME7,  LOCALE_SABBREVMONTHNAME8,  LOCALE_SABBREVMONTHNAME9,
    LOCALE_SABBREVMONTHNAME10, LOCALE_SABBREVMONTHNAME11, LOCALE_SABBREVMONTHNAME12};
constexpr LCTYPE kLongMonths[12] = {LOCALE_SMONTHNAME1,  LOCALE_SMONTHNAME2,  LOCALE_SMONTHNAME3,
                                    LOCALE_SMONTHNAME4,  LOCALE_SMONTHNAME5,  LOCALE_SMONTHNAME6,
                                    LOCALE_SMONTHNAME7,  LOCALE_SMONTHNAME8,  LOCALE_SMONTHNAME9,
                                    LOCALE_SMONTHNAME10, LOCALE_SMONTHNAME11, LOCALE_SMONTHNAME12};
// Monday first, as Windows numbers them.
constexpr LCTYPE kShortDays[7] = {
    LOCALE_SABBREVDAYNAME1, LOCALE_SABBREVDAYNAME2, LOCALE_SABBREVDAYNAME3, LOCALE_SABBREVDAYNAME4,
    LOCALE_SABBREVDAYNAME5, LOCALE_SABBREVDAYNAME6, LOCALE_SABBREVDAYNAME7};
constexpr LCTYPE kLongDays[7] = {LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3,
                                 LOCALE_SDAYNAME4, LOCALE_SDAYNAME5, LOCALE_SDAYNAME6,
                                 LOCALE_SDAYNAME7};

WindowsLocaleFormats ReadWindowsFormats(const wchar_t* locale) {
  WindowsLocaleFormats formats;
  formats.shortDate = LocaleText(locale, LOCALE_SSHORTDATE);
  formats.timeFormat = LocaleText(locale, LOCALE_STIMEFORMAT);
  formats.amText = LocaleText(locale, LOCALE_S1159);
  formats.pmText = LocaleText(locale, LOCALE_S2359);
  for (std::size_t i = 0; i < 12; ++i) {
    formats.shortMonthNames[i] = LocaleText(locale, kShortMonths[i]);
    formats.longMonthNames[i] = LocaleText(locale, kLongMonths[i]);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    formats.shortDayNames[i] = LocaleText(locale, kShortDays[i]);
    formats.longDayNames[i] = LocaleText(locale, kLongDays[i]);
  }
  return formats;
}
#endif

}  // namespace

RegionalSettings SettingsFromWindowsFormats(const WindowsLocaleFormats& formats) {
  RegionalSettings settings = DefaultRegionalSettings();
  if (!formats.shortDate.empty()) ReadWindowsDate(formats.shortDate, settings);
  ReadWindowsTime(formats, settings);
  TakeNames(formats.shortMonthNames, settings.shortMonthNames);
  TakeNames(formats.longMonthNames, settings.longMonthNames);
  // Windows counts the days from Monday, the settings from Sunday.
  for (std::size_t i = 0; i < 7; ++i) {
    const std::size_t day = (i + 1) % 7;
    if (!formats.shortDayNames[i].empty()) settings.shortDayNames[day] = formats.shortDayNames[i];
    if (!formats.longDayNames[i].empty()) settings.longDayNames[day] = formats.longDayNames[i];
  }
  return settings;
}

#ifdef _WIN32
std::optional<RegionalSettings> ReadLocaleRegionalSettings(const std::string& localeName) {
  const std::wstring name = WideFromUtf8(localeName);
  if (!IsValidLocaleName(name.c_str())) return std::nullopt;
  return SettingsFromWindowsFormats(ReadWindowsFormats(name.c_str()));
}

std::string UserLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  return GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0 ? Utf8FromWide(name) : "";
}

RegionalSettings ReadRegionalSettings() {
  return SettingsFromWindowsFormats(ReadWindowsFormats(LOCALE_NAME_USER_DEFAULT));
}
#endif

}  // namespace tamwick

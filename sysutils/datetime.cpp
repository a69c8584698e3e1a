#include "sysutils/datetime.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>

#include "sysutils/wide_text.h"
#else
#include <iconv.h>
#include <langinfo.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

namespace tamwick {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

std::string Digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// One conversion of a strftime format: "%-d" gives letter 'd' with padded false.
struct Conversion {
  char letter = 0;
  bool padded = true;
  std::size_t end = 0;  // position after the conversion
};

// Reads the conversion that starts at the '%' at `at`; letter 0 when the format ends inside it.
Conversion ReadConversion(std::string_view format, std::size_t at) {
  Conversion c;
  std::size_t i = at + 1;
  while (i < format.size() && std::string_view("-_0^#").find(format[i]) != kNone) {
    if (format[i] == '-' || format[i] == '_') c.padded = false;
    ++i;
  }
  // Alternative digits and era forms are shown with plain digits and the common era.
  if (i < format.size() && (format[i] == 'O' || format[i] == 'E')) ++i;
  if (i < format.size()) c.letter = format[i++];
  c.end = i;
  return c;
}

// ---- Short date pattern from D_FMT -------------------------------------------------------------

struct DateToken {
  bool field;
  std::string text;  // pattern letters of a field, raw bytes of a literal
};

void AppendLiteral(std::vector<DateToken>& tokens, std::string_view text) {
  if (tokens.empty() || tokens.back().field) tokens.push_back({false, ""});
  tokens.back().text += text;
}

bool TokenizeDateFormat(std::string_view format, std::vector<DateToken>& tokens) {
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      AppendLiteral(tokens, format.substr(i, 1));
      ++i;
      continue;
    }
    const Conversion c = ReadConversion(format, i);
    i = c.end;
    const char* field = nullptr;
    switch (c.letter) {
      case 'd':
        field = c.padded ? "dd" : "d";
        break;
      case 'e':
        field = "d";
        break;
      case 'm':
        field = c.padded ? "mm" : "m";
        break;
      case 'y':
        field = "yy";
        break;
      case 'Y':
        field = "yyyy";
        break;
      case 'b':
      case 'h':
        field = "mmm";
        break;
      case 'B':
        field = "mmmm";
        break;
      case 'a':
        field = "ddd";
        break;
      case 'A':
        field = "dddd";
        break;
      case 'D':
        if (!TokenizeDateFormat("%m/%d/%y", tokens)) return false;
        continue;
      case 'F':
        if (!TokenizeDateFormat("%Y-%m-%d", tokens)) return false;
        continue;
      case '%':
        AppendLiteral(tokens, "%");
        continue;
      case 'n':
      case 't':
        AppendLiteral(tokens, " ");
        continue;
      default:
        return false;  // a part this short form cannot show
    }
    tokens.push_back({true, field});
  }
  return true;
}

// The date separator is a single punctuation mark standing alone between two fields; where the
// locale has none ("%Y年%m月%d日"), its literals stay as they are.
char FindDateSeparator(const std::vector<DateToken>& tokens) {
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
    const std::string& t = tokens[i].text;
    if (!tokens[i].field && t.size() == 1 && IsAsciiPunct(t[0]) && t[0] != '"' && t[0] != '\'') {
      return t[0];
    }
  }
  return 0;
}

std::string QuotedLiteral(std::string_view text, char separator) {
  std::string pattern;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (separator != 0 && c == separator) {
      pattern += '/';
      ++i;
    } else if (IsAsciiLetter(c) || c == '/') {
      // Letters would read as fields and a '/' as the separator: quote the run.
      std::size_t end = i;
      while (end < text.size() && (IsAsciiLetter(text[end]) || text[end] == '/') &&
             text[end] != separator) {
        ++end;
      }
      pattern += '"';
      pattern += text.substr(i, end - i);
      pattern += '"';
      i = end;
    } else if (c == '"') {
      pattern += "'\"'";
      ++i;
    } else if (c == '\'') {
      pattern += "\"'\"";
      ++i;
    } else {
      pattern += c;
      ++i;
    }
  }
  return pattern;
}

bool TakeDatePattern(const std::vector<DateToken>& tokens, RegionalSettings& settings) {
  bool anyField = false;
  for (const DateToken& t : tokens) anyField = anyField || t.field;
  if (!anyField) return false;
  const char separator = FindDateSeparator(tokens);
  std::string pattern;
  for (const DateToken& t : tokens) pattern += t.field ? t.text : QuotedLiteral(t.text, separator);
  settings.shortDatePattern = pattern;
  settings.dateSeparator = separator != 0 ? separator : '/';
  return true;
}

bool ReadDateFormat(std::string_view format, RegionalSettings& settings) {
  std::vector<DateToken> tokens;
  return TokenizeDateFormat(format, tokens) && TakeDatePattern(tokens, settings);
}

// ---- Clock from T_FMT / T_FMT_AMPM --------------------------------------------------------------

std::string ExpandTimeFormat(std::string_view format, std::string_view amPmFormat) {
  std::string expanded;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      expanded += format[i++];
      continue;
    }
    const Conversion c = ReadConversion(format, i);
    switch (c.letter) {
      case 'T':
        expanded += "%H:%M:%S";
        break;
      case 'R':
        expanded += "%H:%M";
        break;
      case 'r':
        expanded += ExpandTimeFormat(amPmFormat, "");
        break;
      default:
        expanded += format.substr(i, c.end - i);
    }
    i = c.end;
  }
  return expanded;
}

struct TimeFormatScan {
  bool hasHour = false;
  bool twentyFourHour = false;
  bool hourLeadingZero = false;
  char separator = 0;
  bool hasDesignator = false;
  bool designatorFirst = false;
};

TimeFormatScan ScanTimeFormat(std::string_view format) {
  TimeFormatScan scan;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const Conversion c = ReadConversion(format, i);
    i = c.end;
    if (!scan.hasHour && std::string_view("HkIl").find(c.letter) != kNone) {
      scan.hasHour = true;
      scan.twentyFourHour = c.letter == 'H' || c.letter == 'k';
      scan.hourLeadingZero = (c.letter == 'H' || c.letter == 'I') && c.padded;
      if (i < format.size() && format[i] != '%' && IsAsciiPunct(format[i])) {
        scan.separator = format[i];
      }
    } else if (!scan.hasDesignator && (c.letter == 'p' || c.letter == 'P')) {
      scan.hasDesignator = true;
      scan.designatorFirst = !scan.hasHour;
    }
  }
  return scan;
}

void ReadTimeFormats(const LocaleTimeFormats& formats, RegionalSettings& settings) {
  const std::string amPm =
      formats.timeFormatAmPm.empty() ? "%I:%M:%S %p" : ExpandTimeFormat(formats.timeFormatAmPm, "");
  const TimeFormatScan clock = ScanTimeFormat(ExpandTimeFormat(formats.timeFormat, amPm));
  if (clock.hasHour) {
    settings.twentyFourHour = clock.twentyFourHour;
    settings.hourLeadingZero = clock.hourLeadingZero;
    if (clock.separator != 0) settings.timeSeparator = clock.separator;
  }
  const TimeFormatScan place = clock.hasDesignator ? clock : ScanTimeFormat(amPm);
  if (place.hasDesignator) settings.designatorFirst = place.designatorFirst;
  if (!formats.amText.empty()) settings.amDesignator = formats.amText;
  if (!formats.pmText.empty()) settings.pmDesignator = formats.pmText;
}

template <std::size_t N>
void TakeNames(const std::array<std::string, N>& from, std::array<std::string, N>& to) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!from[i].empty()) to[i] = from[i];
  }
}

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
#else
bool IsCLocaleName(std::string_view name) {
  return name == "C" || name == "POSIX" || name.starts_with("C.");
}

class ToUtf8 {
 public:
  explicit ToUtf8(const char* codeset) {
    const std::string_view set = codeset != nullptr ? codeset : "";
    if (set != "UTF-8" && set != "ANSI_X3.4-1968" && !set.empty()) {
      cd_ = iconv_open("UTF-8", codeset);
      converting_ = cd_ != reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
    }
  }
  ~ToUtf8() {
    if (converting_) iconv_close(cd_);
  }
  ToUtf8(const ToUtf8&) = delete;
  ToUtf8& operator=(const ToUtf8&) = delete;

  // Text that cannot be converted counts as a missing setting.
  std::string operator()(const char* text) const {
    if (text == nullptr) return {};
    std::string in(text);
    if (!converting_ || in.empty()) return in;
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_{};
  bool converting_ = false;
};

constexpr nl_item kShortMonths[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                      ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
constexpr nl_item kLongMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                     MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
constexpr nl_item kShortDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
constexpr nl_item kLongDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};

#endif

#ifndef _WIN32
// A broken-down local time, its seconds rounded down to an even number; empty for a year past
// what an int holds, which the C library gives as a year since 1900.
std::optional<LocalDateTime> LocalDateTimeOf(const std::tm& local) {
  if (local.tm_year > INT_MAX - 1900) return std::nullopt;
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec & ~1};
}
#endif

RegionalSettings& Current() {
  static RegionalSettings settings = ReadRegionalSettings();
  return settings;
}

// ---- Text -------------------------------------------------------------------------------------

int WeekdayIndex(const LocalDateTime& t) {
  using namespace std::chrono;
  const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)},
                            day{static_cast<unsigned>(t.day)}};
  return date.ok() ? static_cast<int>(weekday{sys_days{date}}.c_encoding()) : 0;
}

std::string DateField(char letter, std::size_t count, const LocalDateTime& t,
                      const RegionalSettings& s) {
  const auto monthIndex = static_cast<std::size_t>(((std::int64_t{t.month} - 1) % 12 + 12) % 12);
  switch (letter) {
    case 'd':
      if (count <= 2) return Digits(t.day, static_cast<int>(count));
      return count == 3 ? s.shortDayNames[WeekdayIndex(t)] : s.longDayNames[WeekdayIndex(t)];
    case 'm':
      if (count <= 2) return Digits(t.month, static_cast<int>(count));
      return count == 3 ? s.shortMonthNames[monthIndex] : s.longMonthNames[monthIndex];
    default:
      return count <= 2 ? Digits(((t.year % 100) + 100) % 100, 2) : Digits(t.year, 4);
  }
}

std::string ShortDateText(const LocalDateTime& t, const RegionalSettings& s) {
  const std::string& p = s.shortDatePattern;
  std::string text;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    const char lower = AsciiLower(c);
    if (c == '"' || c == '\'') {
      std::size_t end = p.find(c, i + 1);
      if (end == kNone) end = p.size();
      text.append(p, i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '/') {
      text += s.dateSeparator;
      ++i;
    } else if (lower == 'd' || lower == 'm' || lower == 'y') {
      std::size_t count = 1;
      while (i + count < p.size() && AsciiLower(p[i + count]) == lower) ++count;
      text += DateField(lower, count, t, s);
      i += count;
    } else {
      text += c;
      ++i;
    }
  }
  return text;
}

std::string LongTimeText(const LocalDateTime& t, const RegionalSettings& s) {
  int hour = t.hour;
  if (!s.twentyFourHour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string time = Digits(hour, s.hourLeadingZero ? 2 : 1) + s.timeSeparator +
                     Digits(t.minute, 2) + s.timeSeparator + Digits(t.second, 2);
  if (s.twentyFourHour) return time;
  const std::string& designator = t.hour < 12 ? s.amDesignator : s.pmDesignator;
  if (designator.empty()) return time;
  return s.designatorFirst ? designator + ' ' + time : time + ' ' + designator;
}

}  // namespace

RegionalSettings DefaultRegionalSettings() {
  return RegionalSettings{"m/d/yy", '/', false, false, ':', "am", "pm", false};
}

RegionalSettings SettingsFromLocaleFormats(const LocaleTimeFormats& formats) {
  RegionalSettings settings = DefaultRegionalSettings();
  if (!formats.dateFormat.empty()) ReadDateFormat(formats.dateFormat, settings);
  ReadTimeFormats(formats, settings);
  TakeNames(formats.shortMonthNames, settings.shortMonthNames);
  TakeNames(formats.longMonthNames, settings.longMonthNames);
  TakeNames(formats.shortDayNames, settings.shortDayNames);
  TakeNames(formats.longDayNames, settings.longDayNames);
  return settings;
}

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
#else
RegionalSettings ReadRegionalSettings() {
  const char* name = std::setlocale(LC_TIME, nullptr);
  if (name == nullptr || IsCLocaleName(name)) return DefaultRegionalSettings();
  const ToUtf8 text(nl_langinfo(CODESET));
  LocaleTimeFormats formats;
  formats.dateFormat = text(nl_langinfo(D_FMT));
  formats.timeFormat = text(nl_langinfo(T_FMT));
  formats.timeFormatAmPm = text(nl_langinfo(T_FMT_AMPM));
  formats.amText = text(nl_langinfo(AM_STR));
  formats.pmText = text(nl_langinfo(PM_STR));
  for (std::size_t i = 0; i < 12; ++i) {
    formats.shortMonthNames[i] = text(nl_langinfo(kShortMonths[i]));
    formats.longMonthNames[i] = text(nl_langinfo(kLongMonths[i]));
  }
  for (std::size_t i = 0; i < 7; ++i) {
    formats.shortDayNames[i] = text(nl_langinfo(kShortDays[i]));
    formats.longDayNames[i] = text(nl_langinfo(kLongDays[i]));
  }
  return SettingsFromLocaleFormats(formats);
}
#endif

const RegionalSettings& CurrentRegionalSettings() {
  return Current();
}

void SetRegionalSettings(RegionalSettings settings) {
  Current() = std::move(settings);
}

void RereadRegionalSettings() {
  Current() = ReadRegionalSettings();
}

FileTime FileTimeOfTicks(std::uint64_t ticksSince1601) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  return FileTime{static_cast<std::int64_t>(ticksSince1601 / kTicksPerSecond) -
                  kSecondsFrom1601To1970};
}

#ifdef _WIN32
namespace {

// The errors that say nothing is under the name (or that a level on the way is no folder).
bool NameIsGone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

}  // namespace

FileLastWrite ReadFileLastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WideLongPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return FileLastWrite{.gone = NameIsGone(::GetLastError()), .written = {}};
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return FileLastWrite{.gone = true, .written = {}};
  const std::uint64_t ticks =
      std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  return FileLastWrite{.gone = false, .written = FileTimeOfTicks(ticks)};
}
#else
// A path longer than PATH_MAX, or a folder on the way that may not be searched, hides the file
// but does not make it gone.
FileLastWrite ReadFileLastWrite(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return FileLastWrite{.gone = errno == ENOENT || errno == ENOTDIR, .written = {}};
  }
  if (S_ISDIR(info.st_mode)) return FileLastWrite{.gone = true, .written = {}};
  return FileLastWrite{.gone = false,
                       .written = FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec)}};
}
#endif

#ifdef _WIN32
// Through FILETIME rather than the C runtime, whose conversions refuse times before 1970 and after
// 3000. FileTimeToLocalFileTime applies the offset in force now.
std::optional<LocalDateTime> LocalTimeOf(FileTime time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kLatestSecond = INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970;
  if (time.secondsSince1970 < -kSecondsFrom1601To1970 || time.secondsSince1970 > kLatestSecond) {
    return std::nullopt;
  }
  const auto ticks = static_cast<std::uint64_t>((time.secondsSince1970 + kSecondsFrom1601To1970) *
                                                kTicksPerSecond);
  const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local{};
  SYSTEMTIME parts{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) {
    return std::nullopt;
  }
  return LocalDateTime{parts.wYear, parts.wMonth,  parts.wDay,
                       parts.wHour, parts.wMinute, parts.wSecond & ~1};
}
#else
std::optional<LocalDateTime> LocalTimeOf(FileTime time) {
  // Picks up a change of the time zone while the program runs.
  tzset();
  const auto written = static_cast<std::time_t>(time.secondsSince1970);
  std::tm local{};
  if (written != time.secondsSince1970 || localtime_r(&written, &local) == nullptr) {
    return std::nullopt;
  }
  return LocalDateTimeOf(local);
}
#endif

std::string DateTimeText(const LocalDateTime& time, const RegionalSettings& settings) {
  const std::string date = ShortDateText(time, settings);
  if (time.hour == 0 && time.minute == 0 && time.second == 0) return date;
  return date + ' ' + LongTimeText(time, settings);
}

}  // namespace tamwick

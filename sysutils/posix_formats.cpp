// Regional settings from a POSIX locale: its strftime formats read into settings, and on POSIX
// the formats of the locale in force read through nl_langinfo.
#include "sysutils/datetime.h"

#ifndef _WIN32
#include <iconv.h>
#include <langinfo.h>
#endif

#include <clocale>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sysutils/date_pattern.h"

namespace tamwick {
namespace {

using namespace date_pattern;

constexpr std::size_t kNone = std::string_view::npos;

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
  // '-' drops the padding and '_' pads with a space, so both rule out a leading zero. The other
  // flags are read past without effect.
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

bool TokenizeDateFormat(std::string_view format, std::vector<DateToken>& tokens) {
  // Each conversion becomes a field and each other byte literal text, so "%d.%m.%Y" gives dd, ".",
  // mm, ".", yyyy. On false, `tokens` can already hold the parts read before the failure, so the
  // caller must not use them.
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
        // A composite appends its parts to the same list. The continue then skips the push below,
        // where `field` would still be null.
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

bool ReadDateFormat(std::string_view format, RegionalSettings& settings) {
  std::vector<DateToken> tokens;
  // The tokens are handed on only when the whole format could be read, so one conversion without a
  // field, such as %j, leaves the settings as they were.
  return TokenizeDateFormat(format, tokens) && TakeDatePattern(tokens, settings);
}

// ---- Clock from T_FMT / T_FMT_AMPM --------------------------------------------------------------

std::string ExpandTimeFormat(std::string_view format, std::string_view amPmFormat) {
  // Unfolds the composite conversions so that the later scan meets single fields only: "%R:%S"
  // becomes "%H:%M:%S". Everything else is copied as it stands, flags included.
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
        // The empty second argument ends the recursion: a %r inside the am/pm format itself
        // expands to nothing.
        expanded += ExpandTimeFormat(amPmFormat, "");
        break;
      default:
        expanded += format.substr(i, c.end - i);
    }
    i = c.end;
  }
  return expanded;
}

// What one pass over a time format finds. A zero separator means that none was found after the
// hour.
struct TimeFormatScan {
  bool hasHour = false;
  bool twentyFourHour = false;
  bool hourLeadingZero = false;
  char separator = 0;
  bool hasDesignator = false;
  bool designatorFirst = false;
};

// Expects a format that ExpandTimeFormat has unfolded; an hour hidden in %T or %r would not be
// seen.
TimeFormatScan ScanTimeFormat(std::string_view format) {
  TimeFormatScan scan;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const Conversion c = ReadConversion(format, i);
    i = c.end;
    // The first hour decides and later ones are ignored. %k and %l pad with a space, so they never
    // count as having a leading zero.
    if (!scan.hasHour && std::string_view("HkIl").find(c.letter) != kNone) {
      scan.hasHour = true;
      scan.twentyFourHour = c.letter == 'H' || c.letter == 'k';
      scan.hourLeadingZero = (c.letter == 'H' || c.letter == 'I') && c.padded;
      // Only the byte directly after the hour is looked at: "%H.%M" gives '.', while "%H%M" gives
      // none because the next conversion follows at once.
      if (i < format.size() && format[i] != '%' && IsAsciiPunct(format[i])) {
        scan.separator = format[i];
      }
    } else if (!scan.hasDesignator && (c.letter == 'p' || c.letter == 'P')) {
      scan.hasDesignator = true;
      // In "%p %I:%M" the designator comes up before any hour and so stands first; in "%I:%M %p"
      // the hour has already been seen.
      scan.designatorFirst = !scan.hasHour;
    }
  }
  return scan;
}

void ReadTimeFormats(const LocaleTimeFormats& formats, RegionalSettings& settings) {
  // Unfolded before the main format, because a %r in that one is replaced by this text.
  const std::string amPm =
      formats.timeFormatAmPm.empty() ? "%I:%M:%S %p" : ExpandTimeFormat(formats.timeFormatAmPm, "");
  const TimeFormatScan clock = ScanTimeFormat(ExpandTimeFormat(formats.timeFormat, amPm));
  // Without an hour the format says nothing about the clock, and the settings keep the values they
  // came with.
  if (clock.hasHour) {
    settings.twentyFourHour = clock.twentyFourHour;
    settings.hourLeadingZero = clock.hourLeadingZero;
    if (clock.separator != 0) settings.timeSeparator = clock.separator;
  }
  // A 24-hour format usually has no designator, so its place is then taken from the am/pm format:
  // "%H:%M:%S" beside "%p %I:%M:%S" still puts the designator first.
  const TimeFormatScan place = clock.hasDesignator ? clock : ScanTimeFormat(amPm);
  if (place.hasDesignator) settings.designatorFirst = place.designatorFirst;
  if (!formats.amText.empty()) settings.amDesignator = formats.amText;
  if (!formats.pmText.empty()) settings.pmDesignator = formats.pmText;
}

// ---- Reading the locale in force --------------------------------------------------------------

#ifndef _WIN32
bool IsCLocaleName(std::string_view name) {
  // The last test takes in names with a codeset, such as "C.UTF-8".
  return name == "C" || name == "POSIX" || name.starts_with("C.");
}

// Holds one iconv descriptor for all the texts of a locale and closes it at the end of its life.
class ToUtf8 {
 public:
  explicit ToUtf8(const char* codeset) {
    const std::string_view set = codeset != nullptr ? codeset : "";
    // ANSI_X3.4-1968 is the name glibc gives to ASCII, whose bytes are already valid UTF-8, so
    // neither codeset needs a descriptor.
    if (set != "UTF-8" && set != "ANSI_X3.4-1968" && !set.empty()) {
      cd_ = iconv_open("UTF-8", codeset);
      converting_ = cd_ != reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
    }
  }
  ~ToUtf8() {
    if (converting_) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  ToUtf8(const ToUtf8&) = delete;
  ToUtf8& operator=(const ToUtf8&) = delete;

  // Text that cannot be converted counts as a missing setting.
  std::string operator()(const char* text) const {
    if (text == nullptr) return {};
    std::string in(text);
    if (!converting_ || in.empty()) return in;
    // Four bytes is the longest UTF-8 sequence, so the buffer allows one for each input byte, plus
    // four: 3 bytes in, 16 out. Should that not be enough, iconv fails and the text counts as
    // missing.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // Puts the descriptor back into its initial shift state, so that nothing left by an earlier
    // text affects this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
    // `outLeft` is the unused tail: with 6 of 16 bytes written it is 10, and the text is cut to 6.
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
// Sunday comes first, as in the settings, so these names need no shift by a day as the Windows
// ones do.
constexpr nl_item kShortDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
constexpr nl_item kLongDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};

#endif

}  // namespace

RegionalSettings SettingsFromLocaleFormats(const LocaleTimeFormats& formats) {
  // Starting from the defaults gives a value to whatever the locale leaves empty or the readers
  // cannot use.
  RegionalSettings settings = DefaultRegionalSettings();
  if (!formats.dateFormat.empty()) ReadDateFormat(formats.dateFormat, settings);
  ReadTimeFormats(formats, settings);
  TakeNames(formats.shortMonthNames, settings.shortMonthNames);
  TakeNames(formats.longMonthNames, settings.longMonthNames);
  TakeNames(formats.shortDayNames, settings.shortDayNames);
  TakeNames(formats.longDayNames, settings.longDayNames);
  return settings;
}

#ifndef _WIN32
RegionalSettings ReadRegionalSettings() {
  // A null second argument only asks for the locale's name. Until the program has called setlocale
  // to choose one, the answer is "C" and the defaults are returned.
  const char* name = std::setlocale(LC_TIME, nullptr);
  if (name == nullptr || IsCLocaleName(name)) return DefaultRegionalSettings();
  const ToUtf8 text(nl_langinfo(CODESET));
  LocaleTimeFormats formats;
  // nl_langinfo may reuse its buffer on the next call, so each result is copied into a string at
  // once.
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

}  // namespace tamwick

// Regional date and time forms, and the text that shows a file's last-write time with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tamwick {

struct RegionalSettings {
  // Pattern letters: d dd ddd dddd (day, two-digit day, short and long weekday name), m mm mmm
  // mmmm (the same for the month), yy yyyy (two- and four-digit year). A '/' stands for
  // dateSeparator; text in double or single quotes is taken literally, as is any other byte.
  std::string shortDatePattern;
  char dateSeparator;
  bool twentyFourHour;
  bool hourLeadingZero;
  char timeSeparator;
  std::string amDesignator, pmDesignator;
  bool designatorFirst;  // "pm 3:07:42" rather than "3:07:42 pm"
  std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> longMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  // Sunday first.
  std::array<std::string, 7> shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> longDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  bool operator==(const RegionalSettings&) const = default;
};

// The forms used where the system gives none: 10/20/04 3:07:42 pm.
RegionalSettings DefaultRegionalSettings();

// What a locale says about dates and times, in its own strftime terms (as nl_langinfo gives
// them). An empty text is a missing setting; names are in the order of RegionalSettings.
struct LocaleTimeFormats {
  std::string dateFormat;      // D_FMT
  std::string timeFormat;      // T_FMT
  std::string timeFormatAmPm;  // T_FMT_AMPM
  std::string amText, pmText;  // AM_STR, PM_STR
  std::array<std::string, 12> shortMonthNames{}, longMonthNames{};
  std::array<std::string, 7> shortDayNames{}, longDayNames{};
};

// Turns a locale's formats into settings; whatever is missing or cannot be read keeps its
// default.
RegionalSettings SettingsFromLocaleFormats(const LocaleTimeFormats& formats);

// What Windows says about dates and times for a locale, in its own pattern terms (as
// GetLocaleInfoEx gives them, turned into UTF-8). An empty text is a missing setting. Names are in
// Windows' order: January first, and Monday first for the days.
struct WindowsLocaleFormats {
  std::string shortDate;       // LOCALE_SSHORTDATE: "M/d/yyyy", "dd.MM.yyyy", "d.M.yyyy 'г.'"
  std::string timeFormat;      // LOCALE_STIMEFORMAT: "h:mm:ss tt", "HH:mm:ss", "tt h:mm:ss"
  std::string amText, pmText;  // LOCALE_S1159, LOCALE_S2359
  std::array<std::string, 12> shortMonthNames{}, longMonthNames{};
  std::array<std::string, 7> shortDayNames{}, longDayNames{};
};

// Turns Windows' formats into settings; whatever is missing or cannot be shown with
// RegionalSettings (an era, a one-digit year) keeps its default.
RegionalSettings SettingsFromWindowsFormats(const WindowsLocaleFormats& formats);

// On Windows the user's regional settings (Control Panel's choices included). Elsewhere the
// settings of the process's LC_TIME locale, and the defaults in the "C" and "POSIX" locales: reads
// the locale in force and never sets it, the program does that at start-up.
RegionalSettings ReadRegionalSettings();

#ifdef _WIN32
// The settings of a named Windows locale ("de-DE"); empty when Windows knows no such locale.
std::optional<RegionalSettings> ReadLocaleRegionalSettings(const std::string& localeName);
// The name of the user's locale, as Windows gives it ("en-US").
std::string UserLocaleName();
#endif

// The settings every date-time text uses unless given others. Read on first use; replaced by
// SetRegionalSettings or read again by RereadRegionalSettings when the system's settings change.
const RegionalSettings& CurrentRegionalSettings();
void SetRegionalSettings(RegionalSettings settings);
void RereadRegionalSettings();

struct LocalDateTime {
  int year, month, day, hour, minute, second;

  bool operator==(const LocalDateTime&) const = default;
};

// A file's last-write time as its file system keeps it: whole seconds since 1970-01-01 00:00 UTC,
// negative before. Wide enough for any date a file system stores, so that a file dated 1969 or
// 3001 still has a time to show.
struct FileTime {
  std::int64_t secondsSince1970 = 0;

  bool operator==(const FileTime&) const = default;
};

// `time` in local time, its seconds rounded down to an even number: on POSIX with the UTC offset
// in force at that time, on Windows with the one in force now (as Explorer shows times). Empty
// only when the system cannot turn it into a calendar date at all.
std::optional<LocalDateTime> LocalTimeOf(FileTime time);

// A Windows FILETIME, 100-nanosecond ticks since 1601-01-01 00:00 UTC, in whole seconds, rounded
// down.
FileTime FileTimeOfTicks(std::uint64_t ticksSince1601);

// The short date form alone at exactly midnight, otherwise the short date form, one blank and
// the long time form.
std::string DateTimeText(const LocalDateTime& time,
                         const RegionalSettings& settings = CurrentRegionalSettings());

}  // namespace tamwick

// Date-time text: the settings in force, a file's time in local time, and the text shown.
#include "sysutils/datetime.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

namespace tamwick {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The width is a minimum: 7 at width 2 gives "07", while 12 at width 1 still gives "12".
std::string Digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

#ifndef _WIN32
// A broken-down local time, its seconds rounded down to an even number; empty for a year past
// what an int holds, which the C library gives as a year since 1900.
std::optional<LocalDateTime> LocalDateTimeOf(const std::tm& local) {
  // Checked before the addition below, which would otherwise overflow a signed int.
  if (local.tm_year > INT_MAX - 1900) return std::nullopt;
  // Clearing the lowest bit rounds down: 43 becomes 42, and a leap second of 60 stays 60.
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec & ~1};
}
#endif

// The one shared copy of the settings, read from the system on the first call. Setting or
// rereading assigns to this same object, so a reference handed out earlier shows the new values.
RegionalSettings& Current() {
  static RegionalSettings settings = ReadRegionalSettings();
  return settings;
}

// ---- Text -------------------------------------------------------------------------------------

int WeekdayIndex(const LocalDateTime& t) {
  using namespace std::chrono;
  const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)},
                            day{static_cast<unsigned>(t.day)}};
  // An impossible date, such as 30 February, has no weekday and falls back to index 0, Sunday,
  // which keeps the name lookup in range.
  return date.ok() ? static_cast<int>(weekday{sys_days{date}}.c_encoding()) : 0;
}

std::string DateField(char letter, std::size_t count, const LocalDateTime& t,
                      const RegionalSettings& s) {
  // Wraps any month into 0 to 11 so that the name arrays are never overrun: 1 gives 0, 13 gives 0,
  // and 0 gives 11. The 64-bit subtraction cannot overflow even for the lowest int.
  const auto monthIndex = static_cast<std::size_t>(((std::int64_t{t.month} - 1) % 12 + 12) % 12);
  switch (letter) {
    case 'd':
      if (count <= 2) return Digits(t.day, static_cast<int>(count));
      return count == 3 ? s.shortDayNames[WeekdayIndex(t)] : s.longDayNames[WeekdayIndex(t)];
    case 'm':
      if (count <= 2) return Digits(t.month, static_cast<int>(count));
      return count == 3 ? s.shortMonthNames[monthIndex] : s.longMonthNames[monthIndex];
    default:
      // One or two letters give two digits, more give at least four: 2004 becomes "04" or "2004".
      // Adding 100 before the second remainder keeps negative years in 0 to 99.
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
      // An unclosed quote runs to the end of the pattern; stepping past it then ends the loop.
      if (end == kNone) end = p.size();
      text.append(p, i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '/') {
      text += s.dateSeparator;
      ++i;
    } else if (lower == 'd' || lower == 'm' || lower == 'y') {
      // The whole run of one letter, in either case, makes a single field, so "dD" counts as two.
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
    // On the twelve-hour clock both midnight and noon show as 12, while 15 becomes 3.
    if (hour == 0) hour = 12;
  }
  std::string time = Digits(hour, s.hourLeadingZero ? 2 : 1) + s.timeSeparator +
                     Digits(t.minute, 2) + s.timeSeparator + Digits(t.second, 2);
  if (s.twentyFourHour) return time;
  // Chosen from the original hour, since the reduced one no longer tells morning from afternoon:
  // 15:07:42 gives "3:07:42" with the pm text.
  const std::string& designator = t.hour < 12 ? s.amDesignator : s.pmDesignator;
  if (designator.empty()) return time;
  return s.designatorFirst ? designator + ' ' + time : time + ' ' + designator;
}

}  // namespace

RegionalSettings DefaultRegionalSettings() {
  return RegionalSettings{"m/d/yy", '/', false, false, ':', "am", "pm", false};
}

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
  // Dividing while still unsigned brings the largest tick count well inside the signed range, so
  // the subtraction can go below zero for times before 1970. Zero ticks give -11644473600.
  return FileTime{static_cast<std::int64_t>(ticksSince1601 / kTicksPerSecond) -
                  kSecondsFrom1601To1970};
}

#ifdef _WIN32
// Through FILETIME rather than the C runtime, whose conversions refuse times before 1970 and after
// 3000. FileTimeToLocalFileTime applies the offset in force now.
std::optional<LocalDateTime> LocalTimeOf(FileTime time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  constexpr std::int64_t kTicksPerSecond = 10000000;
  // The upper bound keeps the multiplication by ticks per second within 64 signed bits; the lower
  // bound keeps the shifted seconds from going negative, which a FILETIME cannot express.
  constexpr std::int64_t kLatestSecond = INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970;
  if (time.secondsSince1970 < -kSecondsFrom1601To1970 || time.secondsSince1970 > kLatestSecond) {
    return std::nullopt;
  }
  const auto ticks = static_cast<std::uint64_t>((time.secondsSince1970 + kSecondsFrom1601To1970) *
                                                kTicksPerSecond);
  // The first cast keeps the low 32 bits, and the shift supplies the high 32.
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
  // The comparison catches a time_t too narrow for the value, where the cast would have changed it
  // into some other date.
  if (written != time.secondsSince1970 || localtime_r(&written, &local) == nullptr) {
    return std::nullopt;
  }
  return LocalDateTimeOf(local);
}
#endif

std::string DateTimeText(const LocalDateTime& time, const RegionalSettings& settings) {
  const std::string date = ShortDateText(time, settings);
  // Tests the seconds as passed in. LocalTimeOf has already rounded them, so a file written at
  // 00:00:01 also shows its date alone.
  if (time.hour == 0 && time.minute == 0 && time.second == 0) return date;
  return date + ' ' + LongTimeText(time, settings);
}

}  // namespace tamwick

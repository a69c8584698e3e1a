#include "sysutils/datetime.h"
#include "sysutils/filesystem.h"
#include "tests/support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tamwick {
namespace {

constexpr LocalDateTime kOctoberAfternoon{2004, 10, 20, 15, 7, 42};
constexpr LocalDateTime kMarchMorning{2004, 3, 7, 9, 5, 2};  // a Sunday

RegionalSettings TwentyFourHour(std::string pattern, char dateSeparator) {
  RegionalSettings s = DefaultRegionalSettings();
  s.shortDatePattern = std::move(pattern);
  s.dateSeparator = dateSeparator;
  s.twentyFourHour = true;
  s.hourLeadingZero = true;
  return s;
}

RegionalSettings DesignatorFirst() {
  RegionalSettings s = DefaultRegionalSettings();
  s.shortDatePattern = "yyyy/mm/dd";
  s.dateSeparator = '-';
  s.amDesignator = "AM";
  s.pmDesignator = "PM";
  s.designatorFirst = true;
  return s;
}

TEST(DateTimeText, ComposesShortDateAndLongTime) {
  const RegionalSettings defaults = DefaultRegionalSettings();
  const struct {
    RegionalSettings settings;
    LocalDateTime time;
    std::string text;
  } cases[] = {
      {defaults, kOctoberAfternoon, "10/20/04 3:07:42 pm"},
      {defaults, {2004, 10, 20, 0, 0, 0}, "10/20/04"},
      {defaults, {2004, 10, 20, 0, 30, 0}, "10/20/04 12:30:00 am"},
      {defaults, {2004, 10, 20, 12, 0, 0}, "10/20/04 12:00:00 pm"},
      {defaults, {2004, 10, 20, 0, 0, 2}, "10/20/04 12:00:02 am"},
      {TwentyFourHour("dd/mm/yyyy", '.'), kMarchMorning, "07.03.2004 09:05:02"},
      {TwentyFourHour("dd/mm/yyyy", '.'), {2004, 3, 7, 0, 0, 0}, "07.03.2004"},
      {DesignatorFirst(), kMarchMorning, "2004-03-07 AM 9:05:02"},
      {DesignatorFirst(), kOctoberAfternoon, "2004-10-20 PM 3:07:42"},
      {TwentyFourHour(R"(dddd d" de "mmmm" de "yyyy)", '/'), kOctoberAfternoon,
       "Wednesday 20 de October de 2004 15:07:42"},
      {TwentyFourHour("ddd d mmm yy 'y'", '/'), kMarchMorning, "Sun 7 Mar 04 y 09:05:02"},
      // Any month whatever names the month it falls on, counting on from December.
      {TwentyFourHour("mmm", '/'), {2004, 13, 1, 0, 0, 0}, "Jan"},
      {TwentyFourHour("mmm", '/'), {2004, 0, 1, 0, 0, 0}, "Dec"},
      {TwentyFourHour("mmm", '/'), {2004, INT_MIN, 1, 0, 0, 0}, "Apr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTimeText(c.time, c.settings), c.text);
  }
}

// Formats as glibc locales give them, and what a file written on Sunday 7 March 2004 at
// 09:05:02 then shows.
TEST(RegionalSettings, ReadFromLocaleFormats) {
  LocaleTimeFormats basque;
  basque.dateFormat = "%a, %Y.eko %bren %da";
  basque.timeFormat = "%T";
  basque.shortDayNames = {"ig.", "al.", "ar.", "az.", "og.", "or.", "lr."};
  basque.shortMonthNames = {"urt", "ots", "mar", "api", "mai", "eka",
                            "uzt", "abu", "ira", "urr", "aza", "abe"};
  const struct {
    const char* locale;
    LocaleTimeFormats formats;
    std::string text;
  } cases[] = {
      {"de_DE", {"%d.%m.%Y", "%T", "", "", ""}, "07.03.2004 09:05:02"},
      {"en_US", {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"}, "03/07/2004 09:05:02 AM"},
      {"en_GB", {"%d/%m/%y", "%T", "%l:%M:%S %P", "am", "pm"}, "07/03/04 09:05:02"},
      {"en_IE-like", {"%-d/%-m/%y", "%l:%M:%S %p", "", "am", "pm"}, "7/3/04 9:05:02 am"},
      {"sv_SE", {"%F", "%H:%M:%S", "", "", ""}, "2004-03-07 09:05:02"},
      {"nb_NO", {"%d. %b %Y", "kl. %H.%M %z", "", "", ""}, "07. Mar 2004 09.05.02"},
      {"ko_KR",
       {"%Y년 %m월 %d일", "%H시 %M분 %S초", "%p %I시 %M분 %S초", "오전", "오후"},
       "2004년 03월 07일 09:05:02"},
      {"zh_TW-like, designator first",
       {"%Y/%m/%d", "%p %I:%M:%S %Z", "", "上午", "下午"},
       "2004/03/07 上午 09:05:02"},
      {"eu_ES", basque, "ig., 2004.eko marren 07a 09:05:02"},
      {"unreadable date, no time", {"%OC%Oy %b", "", "", "", ""}, "3/7/04 9:05:02 am"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(DateTimeText(kMarchMorning, SettingsFromLocaleFormats(c.formats)), c.text);
  }
}

WindowsLocaleFormats WindowsFormats(std::string shortDate, std::string timeFormat,
                                    std::string amText = "", std::string pmText = "") {
  WindowsLocaleFormats formats;
  formats.shortDate = std::move(shortDate);
  formats.timeFormat = std::move(timeFormat);
  formats.amText = std::move(amText);
  formats.pmText = std::move(pmText);
  return formats;
}

// Patterns as Windows 10 gives them for its locales (GetLocaleInfoEx), some of them as a user
// may set them in the Control Panel.
TEST(RegionalSettings, ReadFromWindowsFormats) {
  WindowsLocaleFormats french = WindowsFormats("dddd d MMMM yyyy", "HH:mm:ss");
  french.longDayNames = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"};
  french.longMonthNames = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                           "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  WindowsLocaleFormats frenchShortNames = WindowsFormats("ddd dd MMM yy", "HH:mm:ss");
  frenchShortNames.shortDayNames = {"lun.", "mar.", "mer.", "jeu.", "ven.", "sam.", "dim."};
  frenchShortNames.shortMonthNames = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                      "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
  const struct {
    const char* locale;
    WindowsLocaleFormats formats;
    LocalDateTime time;
    std::string text;
  } cases[] = {
      {"en-US", WindowsFormats("M/d/yyyy", "h:mm:ss tt", "AM", "PM"), kMarchMorning,
       "3/7/2004 9:05:02 AM"},
      {"en-US, afternoon", WindowsFormats("M/d/yyyy", "h:mm:ss tt", "AM", "PM"), kOctoberAfternoon,
       "10/20/2004 3:07:42 PM"},
      {"de-DE", WindowsFormats("dd.MM.yyyy", "HH:mm:ss"), kMarchMorning, "07.03.2004 09:05:02"},
      {"fr-FR", WindowsFormats("dd/MM/yyyy", "HH:mm:ss"), kOctoberAfternoon, "20/10/2004 15:07:42"},
      {"ja-JP, a 24-hour clock beside designators",
       WindowsFormats("yyyy/MM/dd", "H:mm:ss", "午前", "午後"), kOctoberAfternoon,
       "2004/10/20 15:07:42"},
      {"24-hour clock with a designator field",
       WindowsFormats("yyyy-MM-dd", "HH:mm:ss tt", "AM", "PM"), kMarchMorning,
       "2004-03-07 09:05:02"},
      {"ko-KR, designator first", WindowsFormats("yyyy-MM-dd", "tt h:mm:ss", "오전", "오후"),
       kMarchMorning, "2004-03-07 오전 9:05:02"},
      {"zh-TW, designator first", WindowsFormats("yyyy/M/d", "tt hh:mm:ss", "上午", "下午"),
       kOctoberAfternoon, "2004/10/20 下午 03:07:42"},
      {"one-letter designator", WindowsFormats("M/d/yyyy", "h:mm:ss t", "午前", "午後"),
       kOctoberAfternoon, "10/20/2004 3:07:42 午"},
      {"12-hour clock without a designator field",
       WindowsFormats("M/d/yyyy", "hh:mm:ss", "AM", "PM"), kOctoberAfternoon,
       "10/20/2004 03:07:42 PM"},
      {"fi-FI, '.' between hours and minutes", WindowsFormats("d.M.yyyy", "H.mm.ss"), kMarchMorning,
       "7.3.2004 9.05.02"},
      {"bg-BG, quoted literals", WindowsFormats("d.M.yyyy 'г.'", "H:mm:ss 'ч.'"), kMarchMorning,
       "7.3.2004 г. 9:05:02"},
      {"quoted letters and a quote", WindowsFormats("dd 'de' MMMM ''yy", "HH' h 'mm' min 'ss"),
       kMarchMorning, "07 de March '04 09:05:02"},
      {"quote inside a quoted text", WindowsFormats("yyyy'-''Q'M", "HH:mm:ss"), kMarchMorning,
       "2004-'Q3 09:05:02"},
      {"hu-HU, no single separator", WindowsFormats("yyyy. MM. dd.", "H:mm:ss"), kMarchMorning,
       "2004. 03. 07. 9:05:02"},
      {"fr-FR, long names from Monday", french, kMarchMorning, "dimanche 7 mars 2004 09:05:02"},
      {"fr-FR, short names from Monday",
       frenchShortNames,
       {2004, 2, 16, 9, 5, 2},
       "lun. 16 févr. 04 09:05:02"},
      {"ja-JP, Japanese era", WindowsFormats("gg y/M/d", "H:mm:ss"), kMarchMorning,
       "3/7/04 9:05:02"},
      {"one-digit year", WindowsFormats("M/d/y", "h:mm:ss tt", "AM", "PM"), kMarchMorning,
       "3/7/04 9:05:02 AM"},
      {"unterminated quote", WindowsFormats("dd.MM.yyyy 'x", "HH:mm:ss"), kMarchMorning,
       "07.03.2004 x 09:05:02"},
      {"nothing given", WindowsLocaleFormats{}, kMarchMorning, "3/7/04 9:05:02 am"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(DateTimeText(c.time, SettingsFromWindowsFormats(c.formats)), c.text);
  }
}

#ifdef _WIN32
// What the real GetLocaleInfoEx gives for a few locales. Windows 10 and Wine (whose data follows
// Unicode's CLDR) differ in leading zeros, so either text is accepted; the separators, the clock,
// the order of the fields and the designator's place are the same in both.
const struct {
  const char* locale;
  std::vector<std::string> texts;  // Windows 10's first, then Wine's
} kLocaleTexts[] = {
    {"en-US", {"3/7/2004 9:05:02 AM"}},
    {"de-DE", {"07.03.2004 09:05:02", "7.3.2004 09:05:02"}},
    {"fr-FR", {"07/03/2004 09:05:02"}},
    {"ja-JP", {"2004/03/07 9:05:02", "2004/3/7 9:05:02"}},
    {"fi-FI", {"7.3.2004 9.05.02"}},
    {"zh-TW", {"2004/3/7 上午 09:05:02", "2004/3/7 上午 9:05:02"}},
};

::testing::AssertionResult IsOneOf(const std::string& text, const std::vector<std::string>& texts) {
  if (std::find(texts.begin(), texts.end(), text) != texts.end()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << text << "\" is none of the expected texts";
}

TEST(WindowsRegionalSettings, ReadsNamedLocales) {
  for (const auto& c : kLocaleTexts) {
    SCOPED_TRACE(c.locale);
    const auto settings = ReadLocaleRegionalSettings(c.locale);
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(IsOneOf(DateTimeText(kMarchMorning, *settings), c.texts));
  }
  const auto french = ReadLocaleRegionalSettings("fr-FR");
  ASSERT_TRUE(french.has_value());
  EXPECT_EQ(french->longDayNames[0], "dimanche");
  EXPECT_EQ(french->longDayNames[1], "lundi");
  EXPECT_EQ(french->longMonthNames[7], "août");
  EXPECT_EQ(ReadLocaleRegionalSettings("xx-NOWHERE"), std::nullopt);
}

// Wine takes the user's locale from LC_ALL: ctest runs this once as it finds the prefix and once
// with a German user (tests/sysutils/CMakeLists.txt).
TEST(WindowsRegionalSettings, ReadsTheUsersLocale) {
  const std::string name = UserLocaleName();
  ASSERT_FALSE(name.empty());
  const auto named = ReadLocaleRegionalSettings(name);
  ASSERT_TRUE(named.has_value()) << name;
  EXPECT_EQ(ReadRegionalSettings(), *named) << name;
  // Every Windows locale shows the year with four digits in its short date.
  EXPECT_NE(ReadRegionalSettings(), DefaultRegionalSettings()) << name;
  for (const auto& c : kLocaleTexts) {
    if (name == c.locale) {
      EXPECT_TRUE(IsOneOf(DateTimeText(kMarchMorning), c.texts));
    }
  }
  const char* wanted = std::getenv("TAMWICK_EXPECTED_USER_LOCALE");
  if (wanted != nullptr && name != wanted) {
    GTEST_SKIP() << "the user's locale is " << name << ", not " << wanted
                 << ": this Wine does not take it from LC_ALL";
  }
}
#else
TEST(RegionalSettings, TheCLocaleGivesTheDefaults) {
  // The C locale has its own formats (%m/%d/%y, %H:%M:%S), but they are not a user's choice.
  ASSERT_STREQ(std::setlocale(LC_TIME, nullptr), "C");
  EXPECT_EQ(ReadRegionalSettings(), DefaultRegionalSettings());
}
#endif

TEST(RegionalSettings, TextFollowsTheCurrentSettings) {
  SetRegionalSettings(TwentyFourHour("yyyy/mm/dd", '-'));
  EXPECT_EQ(DateTimeText(kOctoberAfternoon), "2004-10-20 15:07:42");
  RereadRegionalSettings();
  EXPECT_EQ(CurrentRegionalSettings(), ReadRegionalSettings());
  EXPECT_NE(DateTimeText(kOctoberAfternoon), "2004-10-20 15:07:42");
}

// Noon UTC, so that the date is the same in every time zone from UTC-11 to UTC+11.
std::int64_t NoonUtc(std::chrono::year_month_day day) {
  using namespace std::chrono;
  return sys_seconds{sys_days{day} + 12h}.time_since_epoch().count();
}

struct CalendarDay {
  int year, month, day;
  bool operator==(const CalendarDay&) const = default;
};

CalendarDay DayOf(const LocalDateTime& time) {
  return {time.year, time.month, time.day};
}

// Dates the C runtime's conversions refuse on Windows (before 1970, after 3000) and those past
// 2038 that a 32-bit time_t could not hold.
TEST(LocalTimeOf, TakesAnyDateAFileSystemStores) {
  using namespace std::chrono;
  const CalendarDay days[] = {{1601, 1, 2}, {1969, 7, 20}, {1970, 1, 1},
                              {2039, 3, 4}, {3001, 1, 1},  {9999, 12, 30}};
  for (const CalendarDay& d : days) {
    SCOPED_TRACE(std::to_string(d.year));
    const std::optional<LocalDateTime> local = LocalTimeOf(
        FileTime{NoonUtc(year{d.year} / month{unsigned(d.month)} / day{unsigned(d.day)})});
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(DayOf(*local), d);
  }
}

TEST(FileTimeOfTicks, CountsFrom1601AndRoundsDown) {
  constexpr std::uint64_t k1970 = 116444736000000000;  // ticks from 1601 to 1970
  const struct {
    std::uint64_t ticks;
    std::int64_t seconds;
  } cases[] = {{k1970, 0},        {k1970 + 9999999, 0},
               {k1970 - 1, -1},   {k1970 - 10000000, -1},
               {0, -11644473600}, {k1970 + 10000000ull * 32535216000, 32535216000}};
  for (const auto& c : cases) EXPECT_EQ(FileTimeOfTicks(c.ticks), FileTime{c.seconds}) << c.ticks;
}

#ifndef _WIN32  // a POSIX TZ rule and utimensat set the scene
class FileLocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    // Central European time with its daylight-saving rules, written out so that no time zone
    // database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // The local time of a file whose last write was at the given UTC time.
  std::optional<LocalDateTime> LocalTimeOfFileWrittenAt(std::chrono::sys_seconds utc) {
    const std::string path = (folder_ / "f").string();
    std::ofstream(path) << "x";
    const timespec times[2] = {{0, UTIME_OMIT}, {utc.time_since_epoch().count(), 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileLastWrite read = ReadFileLastWrite(path);
    return read.written ? LocalTimeOf(*read.written) : std::nullopt;
  }

  const testing::TempDir dir_;
  const std::filesystem::path& folder_ = dir_.path();
  std::optional<std::string> savedTz_;
};

TEST_F(FileLocalTimeTest, UsesTheOffsetOfTheFilesOwnDateAndAnEvenSecond) {
  using namespace std::chrono;
  using namespace std::chrono_literals;
  // One file in summer time and one in winter time: whatever the season of the test run, one
  // of them differs from the offset in force now.
  const sys_days october = 2004y / 10 / 20;
  const sys_days january = 2004y / 1 / 15;
  EXPECT_EQ(LocalTimeOfFileWrittenAt(october + 13h + 7min + 43s),
            (LocalDateTime{2004, 10, 20, 15, 7, 42}));
  EXPECT_EQ(LocalTimeOfFileWrittenAt(january + 13h + 7min + 43s),
            (LocalDateTime{2004, 1, 15, 14, 7, 42}));

  const auto midnight = LocalTimeOfFileWrittenAt(october - 2h + 1s);
  ASSERT_TRUE(midnight.has_value());
  EXPECT_EQ(DateTimeText(*midnight, DefaultRegionalSettings()), "10/20/04");
}

TEST_F(FileLocalTimeTest, NoLocalTimeForAYearPastWhatAnIntHolds) {
  // 2^31 - 1 years on, and then some: a time a file system can store, in a year beyond any
  // LocalDateTime.
  const std::int64_t year = 31556952;  // seconds in a mean Gregorian year
  for (const std::int64_t years : {std::int64_t{INT_MAX} - 1970 + 200, std::int64_t{INT_MAX}}) {
    EXPECT_EQ(LocalTimeOf(FileTime{years * year}), std::nullopt) << years;
  }
  EXPECT_EQ(LocalTimeOf(FileTime{0}), (LocalDateTime{1970, 1, 1, 1, 0, 0}));
}

#endif

}  // namespace
}  // namespace tamwick

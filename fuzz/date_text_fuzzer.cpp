// The date-time text (sysutils/datetime.h) from regional settings that a hostile locale or
// registry could give: the input is read as the strings of a locale's (or of Windows') date and
// time formats and names, and a time, either any LocalDateTime at all or a file time of any
// value turned into local time. No undefined behaviour for any of them; text made from UTF-8
// settings is UTF-8; a local time is a date of the calendar with an even second.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/text_check.h"
#include "sysutils/datetime.h"

namespace {

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Takes values off the front of the input; what is missing reads as zero or empty.
class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}

  unsigned Byte() {
    if (input_.empty()) return 0;
    const auto b = static_cast<unsigned char>(input_[0]);
    input_.remove_prefix(1);
    return b;
  }
  std::uint64_t Bits64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
    return v;
  }
  int Int() { return static_cast<int>(static_cast<std::uint32_t>(Bits64() >> 32)); }
  // A length byte and that many bytes.
  std::string Text() {
    const std::size_t length = Byte();  // taken first: it shortens the input
    const std::size_t n = std::min(length, input_.size());
    std::string text(input_.substr(0, n));
    input_.remove_prefix(n);
    allUtf8_ = allUtf8_ && tamwick::fuzzing::Utf8ErrorAt(text) == std::string::npos;
    return text;
  }
  template <std::size_t N>
  void Texts(std::array<std::string, N>& texts) {
    for (auto& t : texts) t = Text();
  }
  bool allUtf8() const { return allUtf8_; }

 private:
  std::string_view input_;
  bool allUtf8_ = true;
};

// The month and day names, which both kinds of formats hold under the same names.
template <typename Formats>
void ReadNames(Reader& in, Formats& f) {
  in.Texts(f.shortMonthNames);
  in.Texts(f.longMonthNames);
  in.Texts(f.shortDayNames);
  in.Texts(f.longDayNames);
}

tamwick::RegionalSettings LocaleSettings(Reader& in) {
  tamwick::LocaleTimeFormats f;
  f.dateFormat = in.Text();
  f.timeFormat = in.Text();
  f.timeFormatAmPm = in.Text();
  f.amText = in.Text();
  f.pmText = in.Text();
  ReadNames(in, f);
  return tamwick::SettingsFromLocaleFormats(f);
}

tamwick::RegionalSettings WindowsSettings(Reader& in) {
  tamwick::WindowsLocaleFormats f;
  f.shortDate = in.Text();
  f.timeFormat = in.Text();
  f.amText = in.Text();
  f.pmText = in.Text();
  ReadNames(in, f);
  return tamwick::SettingsFromWindowsFormats(f);
}

void CheckCalendar(const tamwick::LocalDateTime& t) {
  const bool ok = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 &&
                  t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
                  t.second <= 60 && t.second % 2 == 0;
  if (!ok) Broken("a local time that is no time of the calendar");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with summer time, written out so that no zone database is needed.
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(std::string_view(reinterpret_cast<const char*>(data), size));
  const unsigned mode = in.Byte();
  std::optional<tamwick::LocalDateTime> time;
  if (mode & 2) {
    time = tamwick::LocalTimeOf(tamwick::FileTime{static_cast<std::int64_t>(in.Bits64())});
    if (time) CheckCalendar(*time);
  } else {
    time = tamwick::LocalDateTime{in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()};
  }
  const tamwick::RegionalSettings settings = mode & 1 ? WindowsSettings(in) : LocaleSettings(in);
  if (!time) return 0;
  const std::string text = tamwick::DateTimeText(*time, settings);
  if (in.allUtf8() && tamwick::fuzzing::Utf8ErrorAt(text) != std::string::npos) {
    Broken("date text that is not UTF-8 from settings that are: " + text);
  }
  return 0;
}

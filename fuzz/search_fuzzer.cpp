// Holds the content search (archive/search/search.h) to its hits. The input is a byte of options,
// then a query up to the first zero byte (at most 64 bytes), then one stored file's bytes; the
// options ask for letter case ignored, whole words, hex, the file placed where the search's second
// window takes over, and the file cut short by the archive's end. Aborts when a hit lies outside
// the bytes held, comes twice or out of order, is not marked incomplete in a file cut short, or its
// line is not well-formed UTF-8 with every unsafe character escaped, its mark outside it, or
// longer than its bound; and, for a plain search (hex, or a UTF-8 text in its case, or an ASCII
// text in any case), when the places found differ from those a plain find over the held bytes
// gives for each of the text's forms.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "archive/disk/copy_window.h"
#include "archive/search/search.h"
#include "fuzz/text_check.h"
#include "sysutils/utf8.h"
#include "tests/support/memory_disk.h"
#include "tests/support/tgck_builder.h"

namespace {

using namespace tamwick;

constexpr std::size_t kLongestQuery = 64;
constexpr std::size_t kHeader = 12;  // the entry's bytes follow the header
// Where the second window's search takes over from the first's, less a little, so that the file
// lies across it.
constexpr std::size_t kPadding = CopyWindow::kSize - kLongestSearch - 256 - 16;

void Check(bool promise) {
  if (!promise) std::abort();
}

class Collector : public SearchListener {
 public:
  Collector(std::uint64_t held, bool incomplete) : held_(held), incomplete_(incomplete) {}
  bool Found(const SearchHit& hit) override {
    Check(hit.offset + hit.length <= held_);
    Check(places.empty() || hit.offset > *places.rbegin());
    Check(hit.incomplete == incomplete_);
    if (hit.text) {
      Check(fuzzing::Utf8ErrorAt(hit.lineText) == std::string_view::npos);
      Check(fuzzing::UnsafeCharacterAt(hit.lineText) == std::string_view::npos);
      Check(hit.markStart + hit.markLength <= hit.lineText.size());
      Check(hit.lineText.size() <= 4 * (kLongestSearch + 2 * 256 + 8));
    }
    places.insert(hit.offset);
    return true;
  }
  std::set<std::uint64_t> places;

 private:
  std::uint64_t held_;
  bool incomplete_;
};

void FindAll(std::string_view hay, const std::string& needle, std::set<std::uint64_t>& places) {
  if (needle.empty()) return;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos;
       at = hay.find(needle, at + 1)) {
    places.insert(at);
  }
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The places a plain find gives, when the query is one it can stand for; false otherwise.
bool PlainPlaces(const SearchQuery& query, std::string_view held, std::set<std::uint64_t>& places) {
  if (query.wholeWord) return false;
  if (query.hex) {
    std::string bytes;
    for (std::size_t i = 0; i < query.text.size(); i += query.text[i] == ' ' ? 1 : 2) {
      if (query.text[i] != ' ') {
        bytes.push_back(
            static_cast<char>(HexDigit(query.text[i]) * 16 + HexDigit(query.text[i + 1])));
      }
    }
    FindAll(held, bytes, places);
    return true;
  }
  std::u32string points;
  for (std::size_t i = 0; i < query.text.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(query.text, i, cp);
    if (length == 0) return false;
    points.push_back(cp);
    i += length;
  }
  const bool ascii = std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 0x80; });
  if (query.ignoreCase && !ascii) return false;
  std::string utf16, latin1;
  for (const char32_t c : points) {
    if (c >= 0x10000) return false;  // a pair of surrogates: left to the tests
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
    if (c <= 0xFF) latin1 += static_cast<char>(c);
  }
  const bool latin1Form = !ascii && latin1.size() == points.size();
  const std::string hay = query.ignoreCase ? Lowered(held) : std::string(held);
  FindAll(hay, query.ignoreCase ? Lowered(query.text) : query.text, places);
  FindAll(hay, query.ignoreCase ? Lowered(utf16) : utf16, places);
  if (latin1Form) FindAll(hay, latin1, places);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t end = rest.find('\0');
  if (end == std::string_view::npos || end > kLongestQuery) return 0;
  SearchQuery query{std::string(rest.substr(0, end)), (options & 1) != 0, (options & 2) != 0,
                    (options & 4) != 0};
  if (!QueryProblem(query).empty()) return 0;
  std::string bytes(rest.substr(end + 1));
  if ((options & 8) != 0) {
    std::string padding(kPadding, 'x');
    for (std::size_t i = 79; i < padding.size(); i += 80) padding[i] = '\n';
    bytes.insert(0, padding);
  }
  const bool cut = (options & 16) != 0;
  testing::ArchivePlan plan;
  plan.entries = {{testing::U16("entry.txt"), bytes}};
  if (cut) plan.entries[0].dataSize = static_cast<std::uint32_t>(bytes.size() + 1000);
  const std::string archive = testing::BuildArchive(plan);
  const std::string_view held = std::string_view(archive).substr(kHeader);
  if (!cut) Check(held.substr(0, bytes.size()) == bytes);

  testing::MemoryDisk disk;
  disk.AddArchive("a.rwd", archive);
  Collector collector(cut ? held.size() : bytes.size(), cut);
  const SearchSummary summary = SearchArchive("a.rwd", query, collector, nullptr, disk);
  Check(summary.unusable.empty() && summary.malformed.empty());
  Check(summary.hits == collector.places.size());
  std::set<std::uint64_t> plain;
  if (PlainPlaces(query, cut ? held : held.substr(0, bytes.size()), plain)) {
    Check(plain == collector.places);
  }
  return 0;
}

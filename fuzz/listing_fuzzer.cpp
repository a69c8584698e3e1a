// `tamwick-cli list` in its three forms (cli/listing.h) over hostile archives with hostile file
// names. The first byte of an input picks the form and the command line, the rest is the archive.
// Whatever the archive holds, what is printed is UTF-8 with every control character escaped, the
// JSON form parses, and both tell each entry the archive's directory holds whole with the size it
// gives; the entries the JSON form reports bytes missing for are exactly those whose bytes reach
// past the end of the archive, by the bounds rule that test and extract keep too (checked against
// the independent reading of tests/support/tgck_layout.h).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "cli/listing.h"
#include "fuzz/text_check.h"
#include "tests/support/tgck_layout.h"

namespace {

using tamwick::testing::Layout;

[[noreturn]] void Broken(const std::string& what, const std::string& out) {
  std::fprintf(stderr, "%s\n--- printed:\n%s\n", what.c_str(), out.c_str());
  std::abort();
}

// A folder of this process's own for the archive, removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tamwick-listing-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static const bool removed = std::atexit([] { std::filesystem::remove_all(Folder()); }) == 0;
  (void)removed;
  return folder;
}

// Names a person might be shown: plain, not UTF-8, with a terminal escape, with a line break.
constexpr const char* kNames[] = {"Data.rwd", "D\xFF\xFEta.rwd", "Data\x1B[2J.rwd",
                                  "Da\nta\xE2\x80\xAE.rwd"};

// What one call printed on stdout and stderr.
struct Printed {
  std::string out, err;
  bool whole = false;
};

Printed RunList(const tamwick::cli::CommandLine& line) {
  char* outText = nullptr;
  char* errText = nullptr;
  std::size_t outSize = 0, errSize = 0;
  FILE* out = ::open_memstream(&outText, &outSize);
  FILE* err = ::open_memstream(&errText, &errSize);
  Printed printed;
  printed.whole = tamwick::cli::List(line, out, err);
  std::fclose(out);
  std::fclose(err);
  printed.out.assign(outText, outSize);
  printed.err.assign(errText, errSize);
  std::free(outText);
  std::free(errText);
  return printed;
}

void CheckText(const std::string& text, const char* stream, bool json) {
  if (const auto at = tamwick::fuzzing::Utf8ErrorAt(text); at != std::string::npos) {
    Broken(std::string(stream) + " is not UTF-8 at byte " + std::to_string(at), text);
  }
  // JSON escapes what it must itself; names in it are the stored names as they are.
  if (json) return;
  if (const auto at = tamwick::fuzzing::UnsafeCharacterAt(text); at != std::string::npos) {
    Broken(std::string(stream) + " shows a control character at byte " + std::to_string(at), text);
  }
}

// Entry indexes (from 1) whose bytes the archive does not all hold.
std::set<std::int64_t> Incomplete(std::string_view archive, const Layout& layout) {
  std::set<std::int64_t> indexes;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto held = tamwick::testing::HeldBytesOf(archive, layout.entries[i]).size();
    if (held != layout.entries[i].size) indexes.insert(static_cast<std::int64_t>(i) + 1);
  }
  return indexes;
}

void CheckJson(const Printed& printed, std::string_view archive, std::size_t archives) {
  const auto json = nlohmann::json::parse(printed.out, nullptr, false);
  if (json.is_discarded()) Broken("the JSON listing does not parse", printed.out);
  if (!json.is_array() || json.size() != archives) {
    Broken("not one JSON object per archive", printed.out);
  }
  const Layout layout = tamwick::testing::ReadLayout(archive);
  if (layout.verdict != Layout::Verdict::kOk) return;
  const auto& first = json[0];
  const auto& entries = first.at("entries");
  if (entries.size() != layout.entries.size()) {
    Broken("the JSON listing has " + std::to_string(entries.size()) + " entries where the " +
               "directory holds " + std::to_string(layout.entries.size()),
           printed.out);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].at("size").get<std::uint64_t>() != layout.entries[i].size) {
      Broken("entry " + std::to_string(i + 1) + " listed with another size", printed.out);
    }
  }
  std::set<std::int64_t> reported;
  for (const auto& problem : first.at("problems")) {
    if (problem.at("index").is_number()) reported.insert(problem.at("index").get<std::int64_t>());
  }
  if (reported != Incomplete(archive, layout)) {
    Broken("the entries reported incomplete are not those the archive cuts short", printed.out);
  }
}

// One "size<TAB>name" line for each entry the directory holds whole.
void CheckPlain(const Printed& printed, std::string_view archive) {
  const Layout layout = tamwick::testing::ReadLayout(archive);
  if (layout.verdict != Layout::Verdict::kOk) return;
  std::size_t line = 0;
  for (std::size_t at = 0; at < printed.out.size(); ++line) {
    const std::size_t end = printed.out.find('\n', at);
    if (end == std::string::npos) Broken("a line without its end", printed.out);
    const std::string size = printed.out.substr(at, printed.out.find('\t', at) - at);
    if (line >= layout.entries.size() || size != std::to_string(layout.entries[line].size)) {
      Broken("line " + std::to_string(line + 1) + " does not tell its entry", printed.out);
    }
    at = end + 1;
  }
  if (line != layout.entries.size()) Broken("not a line for every entry", printed.out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string_view archive(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = Folder() + "/" + kNames[(flags >> 3) & 3];
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size()) {
      std::abort();
    }
    std::fclose(f);
  }
  tamwick::cli::CommandLine line;
  line.json = flags & 1;
  line.longListing = flags & 2;
  line.archives = {path};
  if (flags & 4) line.archives.push_back(Folder() + "/missing\x7F.rwd");
  if (flags & 32) line.includes = {"*"};  // selects every entry
  const Printed printed = RunList(line);
  ::unlink(path.c_str());

  CheckText(printed.out, "stdout", line.json);
  CheckText(printed.err, "stderr", false);
  if (line.json) {
    CheckJson(printed, archive, line.archives.size());
  } else if (!line.longListing && line.archives.size() == 1) {
    CheckPlain(printed, archive);
  }
  return 0;
}

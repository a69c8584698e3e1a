#include "cli/listing.h"

#include <nlohmann/json.hpp>

#include <cinttypes>

#include "archive/tgck/entry_pattern.h"
#include "archive/tgck/tgck_reader.h"
#include "cli/platform.h"
#include "cli/reports.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::cli {
namespace {

struct ListedEntry {
  std::int32_t index;  // counted from 1 in directory order
  const std::string& name;
  std::uint32_t size;
  std::int64_t offset;  // where its bytes start in the archive file
};

// One way of printing a listing. Problems go to stderr in every form; a form may also keep them,
// after the entries of their archive.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual void BeginArchive(const std::string& path) = 0;
  virtual void Entry(const ListedEntry& entry) = 0;
  // True when the form tells problems too, which Problem() is then called with after EndEntries().
  virtual bool KeepsProblems() const { return false; }
  virtual void EndEntries() {}
  virtual void Problem(std::int32_t /*index*/, const std::string& /*message*/) {}
  virtual void EndArchive() = 0;
  virtual void End() {}
};

// "size<TAB>name", as scripts have read it; an "Archive: PATH" line heads each archive when
// there are several.
class PlainListing : public Listing {
 public:
  PlainListing(std::FILE* out, bool headed) : out_(out), headed_(headed) {}
  void BeginArchive(const std::string& path) override {
    if (!headed_) return;
    Print(out_, "%sArchive: %s\n", first_ ? "" : "\n", DisplayText(path).c_str());
    first_ = false;
  }
  void Entry(const ListedEntry& e) override {
    Print(out_, "%" PRIu32 "\t%s\n", e.size, DisplayText(ToRuleSeparators(e.name)).c_str());
  }
  void EndArchive() override {}

 private:
  std::FILE* out_;
  bool headed_;
  bool first_ = true;
};

// Columns with a header and a totals line, as `unzip -l` prints them. A name that unpacks
// elsewhere than it reads (a leading separator, which extraction drops to stay inside the
// target) is followed by where it lands.
class LongListing : public Listing {
 public:
  LongListing(std::FILE* out, bool headed) : out_(out), headed_(headed) {}
  void BeginArchive(const std::string& path) override {
    if (headed_) {
      Print(out_, "%sArchive: %s\n", first_ ? "" : "\n", DisplayText(path).c_str());
    }
    first_ = false;
    PrintText(out_, "      Size      Offset  Name\n----------  ----------  ----\n");
    files_ = 0;
    bytes_ = 0;
  }
  void Entry(const ListedEntry& e) override {
    Print(out_, "%10" PRIu32 "  %10" PRId64 "  %s%s\n", e.size, e.offset,
          DisplayText(ToRuleSeparators(e.name)).c_str(), LandingNote(e.name).c_str());
    ++files_;
    bytes_ += e.size;
  }
  void EndArchive() override {
    Print(out_, "----------              ----\n%10" PRIu64 "              %d file%s\n", bytes_,
          files_, files_ == 1 ? "" : "s");
  }

 private:
  std::string LandingNote(const std::string& name) {
    const std::string landing = LandsElsewhereAs(name, levels_);
    return landing.empty() ? "" : "  (unpacked as " + DisplayText(landing) + ")";
  }

  std::FILE* out_;
  bool headed_;
  bool first_ = true;
  std::int32_t files_ = 0;
  std::uint64_t bytes_ = 0;
  std::vector<std::string_view> levels_;
};

// A JSON string; text that is not UTF-8 (a path from the command line need not be) has its
// stray bytes replaced, as JSON text must be UTF-8.
std::string JsonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One JSON array, an object per archive: {"archive", "entries", "problems"} in that order. It is
// written as the directory is read, entry by entry, so that an archive of any size lists in the
// same little memory. Names are the stored names themselves, not escaped for a terminal.
class JsonListing : public Listing {
 public:
  explicit JsonListing(std::FILE* out) : out_(out) {}
  void BeginArchive(const std::string& path) override {
    Print(out_, "%s{\"archive\":%s,\"entries\":[", firstArchive_ ? "[\n" : ",\n",
          JsonString(path).c_str());
    firstArchive_ = false;
    firstItem_ = true;
  }
  void Entry(const ListedEntry& e) override {
    Print(out_, "%s{\"index\":%" PRId32 ",\"name\":%s,\"size\":%" PRIu32 ",\"offset\":%" PRId64 "}",
          Separator(), e.index, JsonString(e.name).c_str(), e.size, e.offset);
  }
  bool KeepsProblems() const override { return true; }
  void EndEntries() override {
    PrintText(out_, "],\"problems\":[");
    firstItem_ = true;
  }
  void Problem(std::int32_t index, const std::string& message) override {
    const std::string shownIndex = index > 0 ? std::to_string(index) : "null";
    Print(out_, "%s{\"index\":%s,\"message\":%s}", Separator(), shownIndex.c_str(),
          JsonString(message).c_str());
  }
  void EndArchive() override { PrintText(out_, "]}"); }
  void End() override { PrintText(out_, firstArchive_ ? "[]\n" : "\n]\n"); }

 private:
  const char* Separator() {
    const bool first = firstItem_;
    firstItem_ = false;
    return first ? "" : ",";
  }

  std::FILE* out_;
  bool firstArchive_ = true;
  bool firstItem_ = true;
};

// The problems of the first `entries` entries once more, for a listing that tells them after
// all entries: a second pass over the directory instead of a list that grows with the archive.
void TellEntryProblems(const std::string& path, PatternSelection* selection, std::int32_t entries,
                       Listing& listing) {
  TgckReader reader;
  if (const std::string problem = OpenArchive(reader, path); !problem.empty()) {
    listing.Problem(0, problem);
    return;
  }
  TgckEntry entry;
  std::string name;
  while (reader.index() < entries && reader.NextSelected(entry, name, selection)) {
    const std::string missing = MissingBytes(HeldPart(entry, reader.fileSize()));
    if (!missing.empty()) listing.Problem(reader.index(), missing);
  }
}

// Lists one archive; false when it is not whole (cannot be read, is malformed, or does not hold
// every byte of a listed entry).
bool ListArchive(const std::vector<std::string>& archives, std::size_t at,
                 PatternSelection* selection, Listing& listing, std::FILE* err) {
  const std::string& path = archives[at];
  listing.BeginArchive(path);
  TgckReader reader;
  if (const std::string problem = OpenArchive(reader, path); !problem.empty()) {
    Print(err, "%s: %s\n", DisplayText(path).c_str(), problem.c_str());
    listing.EndEntries();
    listing.Problem(0, problem);
    listing.EndArchive();
    HintAtInclude(archives, at, err);
    return false;
  }
  TgckEntry entry;
  std::string name;
  bool incomplete = false;
  while (reader.NextSelected(entry, name, selection)) {
    const HeldBytes bytes = HeldPart(entry, reader.fileSize());
    listing.Entry({reader.index(), name, entry.dataSize, bytes.start});
    const std::string missing = MissingBytes(bytes);
    if (!missing.empty()) {
      ReportEntry(err, path, reader.index(), name, missing);
      incomplete = true;
    }
  }
  listing.EndEntries();
  if (incomplete && listing.KeepsProblems()) {
    TellEntryProblems(path, selection, reader.index(), listing);
  }
  if (!reader.problem().empty()) {
    PrintText(
        err, Fill(Tr("{1}: malformed archive: {2}"), {DisplayText(path), reader.problem()}) + "\n");
    listing.Problem(0, "malformed archive: " + reader.problem());
  }
  listing.EndArchive();
  return !incomplete && reader.problem().empty();
}

}  // namespace

bool List(const CommandLine& line, std::FILE* out, std::FILE* err) {
  const bool headed = line.archives.size() > 1;
  PlainListing plain(out, headed);
  LongListing longListing(out, headed);
  JsonListing json(out);
  Listing& listing = line.json          ? static_cast<Listing&>(json)
                     : line.longListing ? static_cast<Listing&>(longListing)
                                        : static_cast<Listing&>(plain);
  PatternSelection selection(line.includes, line.excludes);
  const bool selecting = !line.includes.empty() || !line.excludes.empty();
  bool ok = true;
  for (std::size_t at = 0; at < line.archives.size(); ++at) {
    ok = ListArchive(line.archives, at, selecting ? &selection : nullptr, listing, err) && ok;
  }
  listing.End();
  return ReportUnmatched(selection, err) && ok;
}

}  // namespace tamwick::cli

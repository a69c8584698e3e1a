#include "cli/listing.h"

#include <nlohmann/json.hpp>

#include <cinttypes>

#include "archive/entry_pattern.h"
#include "archive/text.h"
#include "archive/tgck_reader.h"
#include "cli/platform.h"
#include "cli/reports.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

struct ListedEntry {
  std::int32_t index;  // counted from 1 in directory order
  const std::string& name;
  std::uint32_t size;
  std::int64_t offset;  // where its bytes start in the archive file
};

// One way of printing a listing. Problems go to stderr in every form; a form may also keep them.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual void BeginArchive(const std::string& path) = 0;
  virtual void Entry(const ListedEntry& entry) = 0;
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
    Print(out_, "%" PRIu32 "\t%s\n", e.size, DisplayText(e.name).c_str());
  }
  void EndArchive() override {}

 private:
  std::FILE* out_;
  bool headed_;
  bool first_ = true;
};

// Columns with a header and a totals line, as `unzip -l` prints them.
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
    Print(out_, "%10" PRIu32 "  %10" PRId64 "  %s\n", e.size, e.offset,
          DisplayText(e.name).c_str());
    ++files_;
    bytes_ += e.size;
  }
  void EndArchive() override {
    Print(out_, "----------              ----\n%10" PRIu64 "              %d file%s\n", bytes_,
          files_, files_ == 1 ? "" : "s");
  }

 private:
  std::FILE* out_;
  bool headed_;
  bool first_ = true;
  std::int32_t files_ = 0;
  std::uint64_t bytes_ = 0;
};

// One JSON array, an object per archive, written archive by archive so that a long batch is
// never held whole. Names are the stored names themselves, not escaped for a terminal.
class JsonListing : public Listing {
 public:
  explicit JsonListing(std::FILE* out) : out_(out) {}
  void BeginArchive(const std::string& path) override {
    archive_ = {{"archive", path},
                {"entries", nlohmann::ordered_json::array()},
                {"problems", nlohmann::ordered_json::array()}};
  }
  void Entry(const ListedEntry& e) override {
    archive_["entries"].push_back(
        {{"index", e.index}, {"name", e.name}, {"size", e.size}, {"offset", e.offset}});
  }
  void Problem(std::int32_t index, const std::string& message) override {
    nlohmann::ordered_json problem = {{"index", nullptr}, {"message", message}};
    if (index > 0) problem["index"] = index;
    archive_["problems"].push_back(std::move(problem));
  }
  void EndArchive() override {
    // A path from the command line need not be UTF-8; JSON text must be.
    const std::string text =
        archive_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    Print(out_, "%s%s", first_ ? "[\n" : ",\n", text.c_str());
    first_ = false;
  }
  void End() override { PrintText(out_, first_ ? "[]\n" : "\n]\n"); }

 private:
  std::FILE* out_;
  nlohmann::ordered_json archive_;  // keys in the order written: archive, entries, problems
  bool first_ = true;
};

// Lists one archive; false when it is not whole (cannot be read, is malformed, or does not hold
// every byte of a listed entry).
bool ListArchive(const std::string& path, PatternSelection* selection, Listing& listing,
                 std::FILE* err) {
  listing.BeginArchive(path);
  TgckReader reader;
  if (const std::string problem = OpenArchive(reader, path); !problem.empty()) {
    Print(err, "%s: %s\n", DisplayText(path).c_str(), problem.c_str());
    listing.Problem(0, problem);
    listing.EndArchive();
    HintAtInclude(path, err);
    return false;
  }
  TgckEntry entry;
  std::string name;
  bool whole = true;
  while (reader.Next(entry)) {
    name.clear();
    AppendUtf8(entry.name, name);
    if (selection != nullptr && !selection->Selects(name)) continue;
    const HeldBytes bytes = HeldPart(entry, reader.fileSize());
    listing.Entry({reader.index(), name, entry.dataSize, bytes.start});
    const std::string missing = MissingBytes(bytes);
    if (!missing.empty()) {
      ReportEntry(err, path, reader.index(), name, missing);
      listing.Problem(reader.index(), missing);
      whole = false;
    }
  }
  if (!reader.problem().empty()) {
    Print(err, "%s: malformed archive: %s\n", DisplayText(path).c_str(), reader.problem().c_str());
    listing.Problem(0, "malformed archive: " + reader.problem());
    whole = false;
  }
  listing.EndArchive();
  return whole;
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
  for (const std::string& path : line.archives) {
    ok = ListArchive(path, selecting ? &selection : nullptr, listing, err) && ok;
  }
  listing.End();
  return ReportUnmatched(selection, err) && ok;
}

}  // namespace tamwick::cli

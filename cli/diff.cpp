/*
 * Compares two sources and reports what differs, either as printed output or as a selection for
 * extraction. Both entry points build their request with RequestOf and hand it to CompareSources,
 * which calls back into a host: Diff passes a DiffPrinter that prints differences as they come,
 * ChangedFrom a ChangedEntries that it then returns. The `unusable` text of the summary has to be
 * looked at before the rest of the result. In Diff this comes before DiffPrinter::End, which
 * closes the JSON object or prints the counts.
 */
#include "cli/diff.h"

#include <nlohmann/json.hpp>

#include <string>

#include "archive/compare/compare.h"
#include "archive/extract/extractor.h"
#include "archive/tgck/entry_pattern.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::cli {
namespace {

// Same value as kExitUsage. Status 1 is kept for sources that merely differ, so a script can tell
// a difference from a comparison that could not be made in full.
constexpr int kExitTrouble = 2;

// These words are the `state` field of the JSON output, so changing one changes what programs
// read. Without a default label, a compiler that warns of unhandled enumerators points here when
// CompareState grows.
const char* StateName(CompareState state) {
  switch (state) {
    case CompareState::kSame:
      return "same";
    case CompareState::kAdded:
      return "added";
    case CompareState::kRemoved:
      return "removed";
    case CompareState::kChanged:
      return "changed";
    case CompareState::kMoved:
      return "moved";
    case CompareState::kRefused:
      return "refused";
    case CompareState::kIncomplete:
      return "incomplete";
    case CompareState::kUnreadable:
      return "unreadable";
  }
  return "";
}

class DiffPrinter : public CompareHost {
 public:
  DiffPrinter(const CommandLine& line, std::FILE* out) : line_(line), out_(out) {}

  void Difference(const CompareDifference& d) override {
    if (line_.quiet || line_.stat) return;
    if (line_.json) return Json(d);
    // Paths in the host's separators, as every command shows them.
    const std::string name = Shown(d.name);
    switch (d.state) {
      case CompareState::kAdded:
        return Print(out_, "+ %s\n", name.c_str());
      case CompareState::kRemoved:
        return Print(out_, "- %s\n", name.c_str());
      case CompareState::kChanged:
        return Print(out_, "M %s (%llu -> %llu)\n", name.c_str(),
                     static_cast<unsigned long long>(d.oldSize),
                     static_cast<unsigned long long>(d.newSize));
      case CompareState::kMoved:
        return Print(out_, "R %s -> %s\n", Shown(d.oldName).c_str(), name.c_str());
      // Refused, incomplete and unreadable entries land here. The trouble lies in one source, so
      // the line names it by `side`: 0 is the first archive, 1 the second.
      default:
        return Print(out_, "! %s (%s: %s)\n", name.c_str(),
                     DisplayText(line_.archives[d.side]).c_str(), d.reason.c_str());
    }
  }

  void End(const CompareTotals& t) {
    if (line_.json) {
      // Equal sources bring no call of Json, so the object may still be unopened here.
      Begin();
      nlohmann::ordered_json totals = {{"same", t.same},
                                       {"added", t.added},
                                       {"removed", t.removed},
                                       {"changed", t.changed},
                                       {"moved", t.moved},
                                       {"refused", t.refused},
                                       {"incomplete", t.incomplete},
                                       {"unreadable", t.unreadable}};
      // The line break is written only after listed items, so an empty list closes as `[]`.
      Print(out_, "%s], \"totals\": %s, \"equal\": %s}\n", count_ > 0 ? "\n" : "",
            totals.dump().c_str(), t.Equal() ? "true" : "false");
    } else if (line_.stat) {
      Stat(t);
    }
  }

 private:
  static std::string Shown(std::string_view path) {
    return DisplayText(ToRuleSeparators(std::string(path)));
  }

  // Gives a quoted, escaped JSON string. By default dump throws on invalid UTF-8; the replace
  // handler puts U+FFFD there instead, so an odd name does not end the run.
  static std::string Text(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  // The object is opened with the first difference, so that nothing is written for a source
  // that cannot be read.
  void Begin() {
    if (begun_) return;
    begun_ = true;
    Print(out_, "{\"first\": %s, \"second\": %s, \"differences\": [",
          Text(line_.archives[0]).c_str(), Text(line_.archives[1]).c_str());
  }

  void Json(const CompareDifference& d) {
    Begin();
    nlohmann::ordered_json item = {{"state", StateName(d.state)}};
    // Parsing Text's output back gives a string value whose bad bytes are already replaced. Unlike
    // in the plain lines, the separators stay as the comparison gave them.
    const nlohmann::ordered_json name = nlohmann::ordered_json::parse(Text(d.name));
    switch (d.state) {
      case CompareState::kAdded:
        item.update({{"name", name}, {"size", d.newSize}});
        break;
      case CompareState::kRemoved:
        item.update({{"name", name}, {"size", d.oldSize}});
        break;
      case CompareState::kChanged:
        item.update({{"name", name}, {"oldSize", d.oldSize}, {"newSize", d.newSize}});
        break;
      case CompareState::kMoved:
        item.update({{"from", nlohmann::ordered_json::parse(Text(d.oldName))},
                     {"to", name},
                     {"size", d.newSize}});
        break;
      default:
        item.update(
            {{"name", name}, {"source", d.side == 0 ? "first" : "second"}, {"reason", d.reason}});
        break;
    }
    // The comma goes before each item but the first, since it is not known here whether another
    // follows. The reason did not pass through Text, hence the replace handler again.
    Print(out_, "%s\n  %s", count_++ > 0 ? "," : "",
          item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }

  void Stat(const CompareTotals& t) {
    std::string line = std::to_string(t.same) + " same, " + std::to_string(t.added) + " added, " +
                       std::to_string(t.removed) + " removed, " + std::to_string(t.changed) +
                       " changed, " + std::to_string(t.moved) + " moved";
    const std::pair<std::uint64_t, const char*> more[] = {
        {t.refused, "refused"}, {t.incomplete, "incomplete"}, {t.unreadable, "unreadable"}};
    // The five counts above are shown even when zero, these only when there is something to tell.
    for (const auto& [n, what] : more) {
      if (n > 0) line += ", " + std::to_string(n) + " " + what;
    }
    Print(out_, "%s\n", line.c_str());
  }

  // A reference, so the command line must outlive the printer.
  const CommandLine& line_;
  std::FILE* out_;
  std::size_t count_ = 0;
  bool begun_ = false;
};

// `first` is the old side and `second` the new one, which decides what counts as added or removed.
// `selection` is borrowed: null without patterns, else kept alive by the caller until
// CompareSources returns.
CompareRequest RequestOf(const CommandLine& line, const std::string& first,
                         const std::string& second, EntrySelection* selection) {
  CompareRequest request;
  request.first = first;
  request.second = second;
  // Windows' folders do not tell letter case apart, so there the paths never do either.
  request.caseInsensitive = line.caseInsensitive || kHostRules.windows;
  request.selection = selection;
  request.jobs = DefaultJobs();
  return request;
}

}  // namespace

// Nothing to clean up: a request to end ends it at once, as it does any program.
int Diff(const CommandLine& line, std::FILE* out, std::FILE* err) {
  PatternSelection patterns(line.includes, line.excludes);
  const bool selecting = !line.includes.empty() || !line.excludes.empty();
  DiffPrinter printer(line, out);
  const CompareSummary summary = CompareSources(
      RequestOf(line, line.archives[0], line.archives[1], selecting ? &patterns : nullptr),
      printer);
  if (!summary.unusable.empty()) {
    Print(err, "tamwick-cli: %s\n", summary.unusable.c_str());
    return kExitTrouble;
  }
  printer.End(summary.totals);
  // Tested before Equal, so trouble outranks a difference: 3 changed and 1 unreadable give 2, not
  // 1.
  if (summary.totals.unreadable > 0) return kExitTrouble;
  return summary.totals.Equal() ? kExitOk : kExitProblem;
}

std::unique_ptr<EntrySelection> ChangedFrom(const CommandLine& line, const std::string& archive,
                                            std::FILE* err) {
  PatternSelection patterns(line.includes, line.excludes);
  const bool selecting = !line.includes.empty() || !line.excludes.empty();
  // Serves twice: as the host CompareSources reports to, and as the selection handed to the
  // caller.
  auto changed = std::make_unique<ChangedEntries>();
  const CompareSummary summary = CompareSources(
      RequestOf(line, line.changedFrom, archive, selecting ? &patterns : nullptr), *changed);
  if (!summary.unusable.empty()) {
    PrintText(err, Fill(Tr("tamwick-cli: --changed-from: {1}"), {summary.unusable}) + "\n");
    return nullptr;
  }
  // A source can be fit for comparing without being an archive. The selection is for unpacking the
  // second one, so only that is held to this; BASE may be either.
  if (!summary.secondIsArchive) {
    PrintText(err, Fill(Tr("tamwick-cli: {1}: not an archive"), {DisplayText(archive)}) + "\n");
    return nullptr;
  }
  return changed;
}

}  // namespace tamwick::cli

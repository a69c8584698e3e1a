/*
 * Searches archives for a text or bytes and prints the hits in the manner of grep. Grep runs
 * SearchArchive once for each archive with a fresh GrepPrinter as listener: Found takes the hits,
 * Notice what could not be searched in full, and Searched closes an entry. To count lines rather
 * than hits the printer remembers the last entry and line, so it depends on the hits of an entry
 * arriving together and in line order. Results go to `out`, problems to `err`.
 */
#include "cli/grep.h"

#include <CLI/CLI.hpp>

#include "archive/search/search.h"
#include "archive/tgck/entry_pattern.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/reports.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

constexpr const char* kGrepHelp = N_(
    "A text is found as stored in UTF-8, in Latin-1 and in UTF-16LE. A hit in a text file is "
    "told as NAME:LINE:TEXT, the line cut to a few hundred bytes around the hit; one in a "
    "binary file as NAME:@OFFSET, its byte offset; each after ARCHIVE: when more than one "
    "archive is given. -i folds letter case in ASCII, Latin-1 and the Latin, Greek, Cyrillic and "
    "Armenian alphabets. No regular expressions: the text is found as it is. Exit status: 0 a "
    "stored file holds the text; 1 none does; 2 a usage error or an archive that cannot be read "
    "or is malformed.");

// Prints each hit as it comes, one line for each line of text that holds one or more.
class GrepPrinter : public SearchListener {
 public:
  GrepPrinter(const CommandLine& line, const std::string& archive, std::FILE* out, std::FILE* err)
      : options_(line.grep), archive_(archive), out_(out), err_(err) {
    // With a single archive the prefix stays empty, so the print calls need no case of their own.
    if (line.archives.size() > 1) prefix_ = DisplayText(archive) + ":";
  }

  bool Found(const SearchHit& hit) override {
    const bool sameLine = hit.text && hit.index == lastIndex_ && hit.line == lastLine_;
    const bool newEntry = hit.index != lastIndex_;
    lastIndex_ = hit.index;
    lastLine_ = hit.line;
    if (options_.namesOnly) {
      Print(out_, "%s%s\n", prefix_.c_str(), DisplayText(hit.name).c_str());
      // False tells the search that one hit is enough here, as the name is already printed.
      return false;
    }
    if (sameLine) return true;
    ++count_;
    // Only the number is wanted; Searched prints it when the entry is done.
    if (options_.count) return true;
    if (newEntry) shownName_ = DisplayText(hit.name);
    if (hit.text) {
      Print(out_, "%s%s:%llu:%s\n", prefix_.c_str(), shownName_.c_str(),
            static_cast<unsigned long long>(hit.line), hit.lineText.c_str());
    } else {
      Print(out_, "%s%s:@%llu\n", prefix_.c_str(), shownName_.c_str(),
            static_cast<unsigned long long>(hit.offset));
    }
    return true;
  }

  void Notice(const SearchNotice& notice) override {
    std::string problem;
    switch (notice.kind) {
      case SearchNotice::Kind::kRefused:
        problem = Fill(Tr("not searched: unsafe name: {1}"), {notice.detail});
        break;
      case SearchNotice::Kind::kIncomplete:
        problem = Fill(Tr("{1}; searched as far as it holds"), {notice.detail});
        break;
      case SearchNotice::Kind::kUnreadable:
        problem = Fill(Tr("cannot be read: {1}"), {notice.detail});
        break;
    }
    // `out` may be buffered; flushing it first keeps the problem after the hits already found when
    // both go to one terminal.
    std::fflush(out_);
    ReportEntry(err_, archive_, notice.index, notice.name, problem);
  }

  // Prints the count even when it is zero, then resets it: without that, each entry would add to
  // the one before.
  void Searched(std::int32_t index, const std::string& name) override {
    if (options_.count) {
      Print(out_, "%s%s:%llu\n", prefix_.c_str(), DisplayText(name).c_str(),
            static_cast<unsigned long long>(count_));
    }
    // The hits of an entry are seen while the next ones are searched.
    if (index == lastIndex_) std::fflush(out_);
    count_ = 0;
  }

  bool StopRequested() override { return EndRequest() != 0; }

 private:
  const GrepOptions& options_;
  const std::string& archive_;
  std::FILE* out_;
  std::FILE* err_;
  std::string prefix_;
  std::string shownName_;
  // Zero stands for no entry yet. The shown name is set only when the index changes, so this rests
  // on entry indexes starting above 0.
  std::int32_t lastIndex_ = 0;
  std::uint64_t lastLine_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace

CLI::App* AddGrepCommand(CLI::App& app, CommandLine& line) {
  CLI::App* grep = app.add_subcommand(
      "grep", "Print the stored files' lines that hold TEXT, or where in a binary file it lies");
  GrepOptions& options = line.grep;
  grep->add_flag("-i,--ignore-case", options.ignoreCase, "Letters match in either case");
  grep->add_flag("-w,--word-regexp", options.wholeWord,
                 "Only hits with no letter, digit or '_' right before or after them");
  grep->add_flag("--hex", options.hex,
                 "TEXT is bytes in hex, two digits a byte, spaces allowed (\"de ad be ef\")");
  auto* names = grep->add_flag("-l,--files-with-matches", options.namesOnly,
                               "Print only the names of the "
                               "stored files with a hit");
  auto* count = grep->add_flag("-c,--count", options.count,
                               "Print each stored file's name and its number of lines with a hit "
                               "(hits, in a binary file)");
  names->excludes(count);
  // CLI11 lets an option bound to a vector take several words. Without allow_extra_args(false),
  // `--include *.txt TEXT ARCHIVE` would take the text and the archive as patterns too.
  grep->add_option("--include", line.includes,
                   "Only stored files that match PATTERN, as extract -i (repeatable)")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  grep->add_option("--exclude", line.excludes,
                   "Leave out stored files that match PATTERN, as extract -x (repeatable)")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  // Must be added before ARCHIVE: the first positional word is the text, and the rest are
  // archives.
  grep->add_option("TEXT", options.text, "The text to find")->required();
  grep->add_option("ARCHIVE", line.archives, "Archives to search")->required();
  grep->footer(kGrepHelp);
  return grep;
}

int Grep(const CommandLine& line, std::FILE* out, std::FILE* err) {
  const GrepOptions& options = line.grep;
  const SearchQuery query{options.text, options.ignoreCase, options.wholeWord, options.hex};
  CatchEndRequests();
  // One selection serves all archives, so ReportUnmatched after the loop speaks for the whole run.
  PatternSelection selection(line.includes, line.excludes);
  const bool selecting = !line.includes.empty() || !line.excludes.empty();
  bool found = false;
  bool failed = false;
  for (const std::string& archive : line.archives) {
    GrepPrinter printer(line, archive, out, err);
    const SearchSummary summary =
        SearchArchive(archive, query, printer, selecting ? &selection : nullptr);
    std::fflush(out);
    // An ended run returns at once, without judging the archive it was cut off in.
    if (EndRequest() != 0) return 128 + EndRequest();
    found = found || summary.hits > 0;
    const std::string problem = !summary.unusable.empty() ? summary.unusable
                                : summary.malformed.empty()
                                    ? ""
                                    : Fill(Tr("malformed archive: {1}"), {summary.malformed});
    if (!problem.empty()) {
      Print(err, "%s: %s\n", DisplayText(archive).c_str(), problem.c_str());
      failed = true;
    }
  }
  ReportUnmatched(selection, err);
  // Failure outranks a hit: a match in one archive and a malformed second one give 2. An unmatched
  // pattern is told but does not change the status.
  return failed ? kExitUsage : found ? kExitOk : kExitProblem;
}

}  // namespace tamwick::cli

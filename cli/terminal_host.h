// The command line's side of an extraction: log lines on stdout (and with -v one per entry),
// errors on stderr, a progress line when stderr is a terminal, and the overwrite question
// answered by a fixed policy or asked on the terminal. Every name is shown through DisplayText.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archive/extract/extractor.h"
#include "cli/command_line.h"

namespace tamwick::cli {

// The answer a line typed at the overwrite question gives: the letters y, A, n, N, c or C, or the
// words yes, all, no, none, cancel in any letter case, blanks and a CR around them ignored.
// Nothing for anything else, which asks again.
std::optional<OverwriteAnswer> ReadOverwriteAnswer(std::string_view typed);

class TerminalHost : public ExtractHost {
 public:
  struct Options {
    OverwriteMode overwrite = OverwriteMode::kNone;
    bool quiet = false;
    bool verbose = false;   // what became of each entry, on stdout
    bool progress = false;  // a progress line on stderr
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // Shows the overwrite question and reads one answer line; empty at end of input.
    std::function<std::string(const std::string& question)> ask;
    // True once the user asked to stop (Ctrl+C, or a request to end).
    std::function<bool()> stopRequested;
    // The time the progress line is paced and its rate measured by.
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
      return std::chrono::steady_clock::now();
    };
  };

  explicit TerminalHost(Options options) : options_(std::move(options)) {}

  void BeginArchive(const std::string& status) override;
  void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                  const std::string& problem) override;
  void SetRange(std::int32_t entryCount, std::uint64_t total) override;
  void EntryStarted(const EntryInHand& entry) override;
  OverwriteAnswer AskOverwrite(const std::string& path, std::optional<FileTime> written) override;
  void Failure(const ExtractFailure& failure) override;
  bool EntryDone() override;
  bool Pulse() override;
  void Progress(std::uint64_t done) override;
  void EndArchive() override;
  void EntryWritten(const EntryInHand& entry, bool replaced) override;
  void EntryKept(const EntryInHand& entry) override;
  void Note(const std::string& line) override { Log(line); }

  void Log(const std::string& line);
  // What became of the archive just extracted, as the window's log tells it; where an end request
  // cut it short, where that was, on stderr. With -q only the files not written, on stderr.
  void ReportOutcome(const ExtractSummary& summary, bool interrupted);
  // The folder the next archive goes into; -v names each file below it.
  void SetTarget(const std::string& target) { target_ = target; }
  // The archive the progress line names.
  void SetArchive(const std::string& archivePath);

 private:
  void ClearProgress();
  void ShowProgress(std::uint64_t done, bool now);
  std::string_view BelowTarget(const EntryInHand& entry) const;

  Options options_;
  std::string target_;
  std::string archiveName_;
  std::int32_t entries_ = 0;
  std::uint64_t total_ = 0;  // progress units, kEntryUnits for each entry and its bytes
  std::int32_t index_ = 0;   // the entry in hand
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point drawn_;
  bool drawnOnce_ = false;
  bool progressShown_ = false;
  std::size_t progressWidth_ = 0;  // the longest progress line shown, which a clear covers
};

}  // namespace tamwick::cli

#include "cli/terminal_host.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/platform.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {

// `line` is shown as it is: the engine's lines show their names safely already.
void TerminalHost::Log(const std::string& line) {
  if (options_.quiet) return;
  ClearProgress();
  Print(options_.out, "%s\n", line.c_str());
#ifdef _WIN32
  // Windows' C runtime buffers a line-buffered stream fully; a line must still reach a shared
  // pipe before the error lines written after it.
  std::fflush(options_.out);
#endif
}

// Spaces over the progress line rather than an escape sequence, which not every console takes.
void TerminalHost::ClearProgress() {
  if (!progressShown_) return;
  PrintText(options_.err, "\r" + std::string(progressWidth_, ' ') + "\r");
  progressShown_ = false;
}

void TerminalHost::BeginArchive(const std::string&) {
  total_ = 0;
  done_ = 0;
  shownPercent_ = -1;
}

void TerminalHost::BadArchive(BadArchiveKind kind, const std::string& archivePath,
                              const std::string& problem) {
  ClearProgress();
  Print(
      options_.err,
      "%s: This does not appear to be a properly formatted RWD file (%s). No files will "
      "be extracted.\n",
      DisplayText(archivePath).c_str(),
      kind == BadArchiveKind::kCannotOpen ? ("cannot open: " + problem).c_str() : problem.c_str());
}

void TerminalHost::SetRange(std::int32_t entryCount, std::uint64_t) {
  total_ = entryCount;
}

void TerminalHost::EntryStarted(const EntryInHand&) {
  ++done_;
  if (!options_.progress || options_.quiet || total_ <= 0) return;
  const int percent = static_cast<int>(100.0 * done_ / total_);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  char progress[64];
  const int width = std::snprintf(progress, sizeof progress, "%3d%% (%d of %d file%s)", percent,
                                  done_, total_, total_ == 1 ? "" : "s");
  progressWidth_ = std::max(progressWidth_, static_cast<std::size_t>(width));
  Print(options_.err, "\r%s", progress);
  std::fflush(options_.err);
  progressShown_ = true;
}

OverwriteAnswer TerminalHost::AskOverwrite(const std::string& path, std::optional<FileTime>) {
  if (options_.overwrite == OverwriteMode::kAll) return OverwriteAnswer::kYesToAll;
  if (options_.overwrite == OverwriteMode::kNone || !options_.ask) {
    return OverwriteAnswer::kNoToAll;
  }
  ClearProgress();
  const std::string question =
      DisplayText(path) +
      " already exists. Replace it? [y]es, [A]ll (yes to all), [n]o, [N]one (no to all), "
      "[c]ancel: ";
  for (;;) {
    const std::string answer = options_.ask(question);
    if (answer.empty()) return OverwriteAnswer::kCancel;  // end of input
    switch (answer[0]) {
      case 'y':
        return OverwriteAnswer::kYes;
      case 'A':
        return OverwriteAnswer::kYesToAll;
      case 'n':
        return OverwriteAnswer::kNo;
      case 'N':
        return OverwriteAnswer::kNoToAll;
      case 'c':
      case 'C':
        return OverwriteAnswer::kCancel;
      default:
        break;
    }
  }
}

void TerminalHost::Failure(const ExtractFailure& failure) {
  ClearProgress();
  Print(options_.err, "%s\n", failure.LogLine().c_str());
}

bool TerminalHost::EntryDone() {
  return options_.stopRequested && options_.stopRequested();
}

// A signal abandons even the file in hand: a large copy ends within a piece.
bool TerminalHost::Pulse() {
  return EntryDone();
}

// The file's path as it lands below the target, in the host's separators: "/etc/x" is written
// as <target>/etc/x, and says so.
std::string_view TerminalHost::BelowTarget(const EntryInHand& entry) const {
  if (!target_.empty() && entry.path.starts_with(target_)) {
    return entry.path.substr(target_.size());
  }
  return entry.path;
}

void TerminalHost::EntryWritten(const EntryInHand& entry, bool replaced) {
  if (options_.verbose) {
    Log((replaced ? "replacing: " : "extracting: ") + DisplayText(BelowTarget(entry)));
  }
}

void TerminalHost::EntryKept(const EntryInHand& entry) {
  if (options_.verbose) Log("keeping: " + DisplayText(BelowTarget(entry)));
}

void TerminalHost::EndArchive() {
  ClearProgress();
}

}  // namespace tamwick::cli

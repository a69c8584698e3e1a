#include "cli/terminal_host.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/platform.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {

std::optional<OverwriteAnswer> ReadOverwriteAnswer(std::string_view typed) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  if (typed.size() == 1) {
    switch (typed[0]) {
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
        return std::nullopt;
    }
  }
  std::string word(typed);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "yes") return OverwriteAnswer::kYes;
  if (word == "all") return OverwriteAnswer::kYesToAll;
  if (word == "no") return OverwriteAnswer::kNo;
  if (word == "none") return OverwriteAnswer::kNoToAll;
  if (word == "cancel") return OverwriteAnswer::kCancel;
  return std::nullopt;
}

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

namespace {

// The progress line is drawn at most this often.
constexpr std::chrono::milliseconds kRedrawEvery{100};
// Names longer than this are shown by their end.
constexpr std::size_t kNameWidth = 24;
#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
#else
constexpr char kSeparators[] = "/";
#endif

// "812 B", "4.0 KiB", "12.3 MiB", "1.5 GiB".
std::string Bytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

// "0:07", "12:30", "2:05:00".
std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

void TerminalHost::SetArchive(const std::string& archivePath) {
  const std::size_t slash = archivePath.find_last_of(kSeparators);
  archiveName_ = DisplayText(std::string_view(archivePath).substr(slash + 1));
  if (archiveName_.size() > kNameWidth) {
    archiveName_ = "..." + archiveName_.substr(archiveName_.size() - (kNameWidth - 3));
  }
}

void TerminalHost::BeginArchive(const std::string&) {
  entries_ = 0;
  total_ = 0;
  index_ = 0;
  started_ = options_.clock();
}

// An archive that cannot be opened is told as such: a missing one is no badly formatted file.
void TerminalHost::BadArchive(BadArchiveKind kind, const std::string& archivePath,
                              const std::string& problem) {
  ClearProgress();
  if (kind == BadArchiveKind::kCannotOpen) {
    PrintText(options_.err,
              Fill(Tr("{1}: cannot open: {2}"), {DisplayText(archivePath), problem}) + "\n");
    return;
  }
  PrintText(options_.err, Fill(Tr("{1}: This does not appear to be a properly formatted RWD file "
                                  "({2}). No files will be extracted."),
                               {DisplayText(archivePath), problem}) +
                              "\n");
}

void TerminalHost::SetRange(std::int32_t entryCount, std::uint64_t total) {
  entries_ = entryCount;
  total_ = total;
  ShowProgress(0, !drawnOnce_);
}

void TerminalHost::EntryStarted(const EntryInHand& entry) {
  index_ = entry.index;
  ShowProgress(entry.done, false);
}

void TerminalHost::Progress(std::uint64_t done) {
  ShowProgress(done, false);
}

// "Data.rwd  42%  12.3 MiB of 29.1 MiB  8.5 MiB/s  0:02 left": the percentage counts every entry
// (so that empty files move it), the bytes count the stored files' bytes alone. The rate and the
// time left wait for a second of copying to go by.
void TerminalHost::ShowProgress(std::uint64_t done, bool now) {
  if (!options_.progress || total_ == 0) return;
  const auto at = options_.clock();
  if (!now && at - drawn_ < kRedrawEvery) return;
  drawn_ = at;
  drawnOnce_ = true;
  const std::uint64_t costs = static_cast<std::uint64_t>(std::max(entries_, 0)) * kEntryUnits;
  const std::uint64_t bytesTotal = total_ > costs ? total_ - costs : 0;
  const std::uint64_t spent = static_cast<std::uint64_t>(std::max(index_, 0)) * kEntryUnits;
  const std::uint64_t bytesDone = std::min(done > spent ? done - spent : 0, bytesTotal);
  const int percent = static_cast<int>(std::min<std::uint64_t>(done, total_) * 100 / total_);
  const double seconds = std::chrono::duration<double>(at - started_).count();
  std::string line = archiveName_ + "  " + std::to_string(percent) + "%  " +
                     Fill(Tr("{1} of {2}"), {Bytes(double(bytesDone)), Bytes(double(bytesTotal))});
  if (seconds >= 1.0 && bytesDone > 0) {
    const double rate = double(bytesDone) / seconds;
    line += "  " + Bytes(rate) + "/s  " +
            Fill(Tr("{1} left"), {Duration(double(bytesTotal - bytesDone) / rate)});
  }
  if (line.size() < progressWidth_) line.append(progressWidth_ - line.size(), ' ');
  progressWidth_ = std::max(progressWidth_, line.size());
  PrintText(options_.err, "\r" + line);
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
      Fill(Tr("{1} already exists. Replace it? [y]es, [A]ll (yes to all), [n]o, [N]one (no to "
              "all), [c]ancel (the letter, or the word in any case): "),
           {DisplayText(path)});
  for (;;) {
    const std::string typed = options_.ask(question);
    if (typed.empty()) return OverwriteAnswer::kCancel;  // end of input
    if (const auto answer = ReadOverwriteAnswer(typed)) return *answer;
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

void TerminalHost::ReportOutcome(const ExtractSummary& summary, bool interrupted) {
  ClearProgress();
  ExtractSummary told = summary;
  if (interrupted) {
    PrintText(options_.err,
              (summary.endedAtPath.empty()
                   ? std::string(Tr("Interrupted."))
                   : Fill(Tr("Interrupted at {1}."), {DisplayText(summary.endedAtPath)})) +
                  "\n");
    if (told.outcome == ArchiveOutcome::kStopped) told.outcome = ArchiveOutcome::kCompleted;
  }
  if (!options_.quiet) {
    for (const std::string& line : OutcomeLines(told)) Log(line);
    return;
  }
  // What the user chose (Cancel, files kept) is no failure, nor a name the archive repeats.
  told.kept = 0;
  told.duplicates = 0;
  if (told.outcome != ArchiveOutcome::kBadArchive && told.outcome != ArchiveOutcome::kMalformed) {
    told.outcome = ArchiveOutcome::kCompleted;
  }
  for (const std::string& line : OutcomeLines(told)) Print(options_.err, "%s\n", line.c_str());
}

}  // namespace tamwick::cli

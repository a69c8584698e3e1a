// The desktop program's side of the extraction engine: one method per engine call. Progress goes
// to the progress window, the overwrite question to the overwrite dialog, failures to the main
// window's log and a bad archive to a message box.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "archive/extract/extractor.h"
#include "components/controls.h"

namespace tamwick {

inline constexpr char kBadArchiveText[] =
    "This does not appear to be a properly formatted RWD file.\n\nNo files will be extracted.";
inline constexpr char kBadArchiveCaption[] = "!!! FATAL ERROR !!!";

// The log names at most this many failures of one archive; one line then says how many more.
inline constexpr int kFailureLinesPerArchive = 100;

// The overwrite dialog's modal result as the engine's answer; anything else is Cancel.
OverwriteAnswer OverwriteAnswerOf(int modalResult);

// The gauge counts in int: a range of more units is scaled into 0..INT_MAX, and `done` short of
// `total` stays short of the gauge's maximum, so 100% is shown only when all is done.
int GaugeMaximum(std::uint64_t total);
int GaugePosition(std::uint64_t done, std::uint64_t total);

// The windows keep pace with the screen, not with the files: a status line that changes
// thousands of times a second is painted once a frame, and always before a copy that may take
// long, so what the user sees is never more than a frame behind or stale.
class GuiExtractHost : public ExtractHost {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit GuiExtractHost(TMemo& log) : log_(log) {}
  // Tests set the time the host paces itself by.
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  void BeginArchive(const std::string& status) override;
  void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                  const std::string& problem) override;
  void SetRange(std::int32_t entryCount, std::uint64_t total) override;
  void EntryStarted(const EntryInHand& entry) override;
  OverwriteAnswer AskOverwrite(const std::string& path, std::optional<FileTime> written) override;
  void Failure(const ExtractFailure& failure) override;
  bool EntryDone() override;
  void EntryKept(const EntryInHand& entry) override;
  void Note(const std::string& line) override;
  bool Pulse() override;
  void Progress(std::uint64_t done) override;
  void EndArchive() override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void RunMessages(TimePoint now);
  bool StopHeard() const;

  TMemo& log_;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  int failureLines_ = 0;
  int failuresUnlisted_ = 0;
  int noteLines_ = 0;  // as many as failures; the outcome's count tells of the rest
  std::int32_t entries_ = 0;
  std::uint64_t total_ = 0;     // progress units of the archive
  bool lastOfArchive_ = false;  // the entry in hand is the archive's last
  bool kept_ = false;           // the entry in hand was kept, not written
  TimePoint lastPaint_;
  TimePoint lastEntry_;
  TimePoint lastMessages_;
};

}  // namespace tamwick

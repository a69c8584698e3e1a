// The desktop program's side of the extraction engine: one method per engine call. Progress goes
// to the progress window, the overwrite question to the overwrite dialog, failures to the main
// window's log and a bad archive to a message box.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "archive/extractor.h"
#include "components/controls.h"

namespace tamwick {

inline constexpr char kBadArchiveText[] =
    "This does not appear to be a properly formatted RWD file.\n\nNo files will be extracted.";
inline constexpr char kBadArchiveCaption[] = "!!! FATAL ERROR !!!";

// The log names at most this many failures of one archive; one line then says how many more.
inline constexpr int kFailureLinesPerArchive = 100;

// The overwrite dialog's modal result as the engine's answer; anything else is Cancel.
OverwriteAnswer OverwriteAnswerOf(int modalResult);

class GuiExtractHost : public ExtractHost {
 public:
  explicit GuiExtractHost(TMemo& log) : log_(log) {}

  void BeginArchive(const std::string& status) override;
  void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                  const std::string& problem) override;
  void SetRange(std::int32_t entryCount) override;
  void EntryStarted(const EntryInHand& entry) override;
  OverwriteAnswer AskOverwrite(const std::string& path) override;
  void Failure(const ExtractFailure& failure) override;
  bool EntryDone() override;
  bool Pulse() override;
  void EndArchive() override;

 private:
  TMemo& log_;
  int failureLines_ = 0;
  int failuresUnlisted_ = 0;
  std::chrono::steady_clock::time_point lastMessages_;
};

}  // namespace tamwick

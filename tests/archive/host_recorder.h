// A scripted front-end for the engine: records every call as a line and answers the overwrite
// question from a queue.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/extract/extractor.h"
#include "tests/support/temp_tree.h"

namespace tamwick::testing {

class HostRecorder : public ExtractHost {
 public:
  void BeginArchive(const std::string& status) override;
  void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                  const std::string& problem) override;
  void SetRange(std::int32_t entryCount, std::uint64_t total) override;
  void EntryStarted(const EntryInHand& entry) override;
  bool Pulse() override;
  OverwriteAnswer AskOverwrite(const std::string& path, std::optional<FileTime> written) override;
  void Failure(const ExtractFailure& failure) override;
  bool EntryDone() override;
  void EndArchive() override;
  void Note(const std::string& line) override { notes.push_back(line); }

  std::vector<std::string> calls;
  std::vector<ExtractFailure> failures;
  std::vector<std::string> notes;
  std::deque<OverwriteAnswer> answers;              // default Yes when empty
  std::vector<std::optional<FileTime>> askedTimes;  // the time each question gave
  int stopAfterEntries = -1;                        // EntryDone answers "stop" from this call on
  int entriesDone = 0;
  int abandonAfterPulses = -1;  // Pulse answers "abandon" from this call on
  int pulses = 0;               // Pulse calls, which are not recorded as lines
};

}  // namespace tamwick::testing

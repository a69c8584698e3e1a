/*
 * Turns the engine's calls into text lines in `calls`, in the order they arrive, so a test can
 * compare a whole run as a list of strings. The answers come from fields the test fills in before
 * the run. Nothing here resets the lines or counters, so each run needs a fresh recorder.
 */
#include "tests/archive/host_recorder.h"

namespace tamwick::testing {

void HostRecorder::BeginArchive(const std::string& status) {
  calls.push_back("begin " + status);
}

void HostRecorder::BadArchive(BadArchiveKind kind, const std::string&, const std::string& problem) {
  const char* what = kind == BadArchiveKind::kCannotOpen ? "cannot-open"
                     : kind == BadArchiveKind::kBadMagic ? "bad-magic"
                                                         : "malformed";
  calls.push_back(std::string("bad ") + what + ": " + problem);
}

void HostRecorder::SetRange(std::int32_t entryCount, std::uint64_t) {
  calls.push_back("range " + std::to_string(entryCount));
}

void HostRecorder::EntryStarted(const EntryInHand& entry) {
  calls.push_back("entry " + std::string(entry.status));
}

bool HostRecorder::Pulse() {
  ++pulses;
  // The count has already gone up, so a limit of 1 abandons at the first pulse; a negative limit
  // never does.
  return abandonAfterPulses >= 0 && pulses >= abandonAfterPulses;
}

OverwriteAnswer HostRecorder::AskOverwrite(const std::string& path,
                                           std::optional<FileTime> written) {
  calls.push_back("ask " + path);
  // Stored even without a value, which keeps `askedTimes[i]` in step with the i-th "ask" line.
  askedTimes.push_back(written);
  if (answers.empty()) return OverwriteAnswer::kYes;
  const OverwriteAnswer a = answers.front();
  answers.pop_front();
  return a;
}

void HostRecorder::Failure(const ExtractFailure& failure) {
  failures.push_back(failure);
  calls.push_back("failure " + failure.LogLine());
}

bool HostRecorder::EntryDone() {
  calls.push_back("done");
  ++entriesDone;
  return stopAfterEntries >= 0 && entriesDone >= stopAfterEntries;
}

void HostRecorder::EndArchive() {
  calls.push_back("end");
}

}  // namespace tamwick::testing

/*
 * Words the messages that the commands share and prints some of them. Paths, stored names and
 * patterns pass through DisplayText before they are shown, while files are looked up by the raw
 * path. The functions that return a whole message include its newline, so callers print it as it
 * is.
 */
#include "cli/reports.h"

#include <cctype>

#include "archive/tgck/entry_name.h"
#include "cli/platform.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

bool EndsWithArchiveExtension(const std::string& path) {
  // Without this check, size() - 4 would wrap around for a shorter path and substr would throw.
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes of a UTF-8 name can have. "Data.RWD" ends as ".rwd" and matches.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".rwd";
}

}  // namespace

std::string OpenArchive(TgckReader& reader, const std::string& path) {
  return UnusableReason(reader.Open(path), reader.problem());
}

bool OpenForReading(TgckReader& reader, const std::string& path, std::FILE* err) {
  const std::string problem = OpenArchive(reader, path);
  // An empty problem means success; nothing is printed then.
  if (problem.empty()) return true;
  Print(err, "%s: %s\n", DisplayText(path).c_str(), problem.c_str());
  return false;
}

// For the arguments "My" and "Mods/a.rwd", where only "My Mods/a.rwd" exists, the call with at = 0
// joins forwards and gives the quoting hint. The call with at = 1 finds the same file by joining
// backwards and stays silent, so the user is told once. `at` must be a valid index.
void HintAtInclude(const std::vector<std::string>& archives, std::size_t at, std::FILE* err) {
  const std::string& path = archives[at];
  if (!NothingAt(path)) return;
  const std::string shown = DisplayText(path);
  std::string joined = path;
  // Adds one argument at a time, so the shortest join that exists is the one named.
  for (std::size_t next = at + 1; next < archives.size(); ++next) {
    joined += " " + archives[next];
    if (NothingAt(joined)) continue;
    PrintText(err, Fill(Tr("tamwick-cli: there is no file {1}, but there is \"{2}\": put a path "
                           "with a space in double quotes"),
                        {shown, DisplayText(joined)}) +
                       "\n");
    return;
  }
  // The later part of a path split at a space was told of with its first part.
  for (std::size_t before = at; before > 0; --before) {
    // With at = 2 this tries parts 1 to 2, then 0 to 2. Counting down to 1 and reading before - 1
    // keeps the unsigned index from wrapping.
    joined = archives[before - 1];
    for (std::size_t i = before; i <= at; ++i) joined += " " + archives[i];
    if (!NothingAt(joined)) return;
  }
  // A missing "Data.rwd" is a missing archive, and says so already.
  if (EndsWithArchiveExtension(path)) return;
  // The single value fills both {1} places.
  PrintText(err, Fill(Tr("tamwick-cli: there is no file {1}; to pick a stored file, use -i {1}"),
                      {shown}) +
                     "\n");
}

void ReportEntry(std::FILE* err, const std::string& path, std::int32_t index,
                 const std::string& name, const std::string& problem) {
  PrintText(err, Fill(Tr("{1}: entry {2} \"{3}\": {4}"),
                      {DisplayText(path), std::to_string(index), DisplayText(name), problem}) +
                     "\n");
}

bool ReportUnmatched(const PatternSelection& selection, std::FILE* err) {
  const std::vector<std::string> unmatched = selection.UnmatchedIncludes();
  // Reports every unmatched pattern before returning, so one run shows them all.
  for (const std::string& pattern : unmatched) {
    PrintText(err,
              Fill(Tr("tamwick-cli: {1}: no stored file matches"), {DisplayText(pattern)}) + "\n");
  }
  return unmatched.empty();
}

std::string ExistsLine(const std::string& path) {
  return Fill(Tr("tamwick-cli: {1} exists; give --force to replace it"), {DisplayText(path)}) +
         "\n";
}

std::string NothingWrittenText(const std::string& path) {
  return Fill(Tr("Nothing written: {1} is as it was."), {DisplayText(path)}) + "\n";
}

// `entries` must not be negative: the cast would turn -1 into a huge count.
std::string WroteLine(const std::string& path, std::int64_t entries) {
  return Counted("Wrote {2}: {1} entry", "Wrote {2}: {1} entries",
                 static_cast<std::uint64_t>(entries), {DisplayText(path)}) +
         "\n";
}

}  // namespace tamwick::cli

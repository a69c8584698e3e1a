#include "cli/reports.h"

#include <cctype>

#include "archive/tgck/entry_name.h"
#include "cli/platform.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

bool EndsWithArchiveExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".rwd";
}

}  // namespace

std::string OpenArchive(TgckReader& reader, const std::string& path) {
  return UnusableReason(reader.Open(path), reader.problem());
}

bool OpenForReading(TgckReader& reader, const std::string& path, std::FILE* err) {
  const std::string problem = OpenArchive(reader, path);
  if (problem.empty()) return true;
  Print(err, "%s: %s\n", DisplayText(path).c_str(), problem.c_str());
  return false;
}

void HintAtInclude(const std::vector<std::string>& archives, std::size_t at, std::FILE* err) {
  const std::string& path = archives[at];
  if (!NothingAt(path)) return;
  const std::string shown = DisplayText(path);
  std::string joined = path;
  for (std::size_t next = at + 1; next < archives.size(); ++next) {
    joined += " " + archives[next];
    if (NothingAt(joined)) continue;
    Print(err,
          "tamwick-cli: there is no file %s, but there is \"%s\": put a path with a space in "
          "double quotes\n",
          shown.c_str(), DisplayText(joined).c_str());
    return;
  }
  // The later part of a path split at a space was told of with its first part.
  for (std::size_t before = at; before > 0; --before) {
    joined = archives[before - 1];
    for (std::size_t i = before; i <= at; ++i) joined += " " + archives[i];
    if (!NothingAt(joined)) return;
  }
  // A missing "Data.rwd" is a missing archive, and says so already.
  if (EndsWithArchiveExtension(path)) return;
  Print(err, "tamwick-cli: there is no file %s; to pick a stored file, use -i %s\n", shown.c_str(),
        shown.c_str());
}

void ReportEntry(std::FILE* err, const std::string& path, std::int32_t index,
                 const std::string& name, const std::string& problem) {
  Print(err, "%s: entry %d \"%s\": %s\n", DisplayText(path).c_str(), index,
        DisplayText(name).c_str(), problem.c_str());
}

bool ReportUnmatched(const PatternSelection& selection, std::FILE* err) {
  const std::vector<std::string> unmatched = selection.UnmatchedIncludes();
  for (const std::string& pattern : unmatched) {
    Print(err, "tamwick-cli: %s: no stored file matches\n", DisplayText(pattern).c_str());
  }
  return unmatched.empty();
}

}  // namespace tamwick::cli

// What every command tells about an archive and its entries, in the same words: the archive that
// cannot be read, the entry whose bytes the archive does not hold, the pattern that found nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/check/archive_check.h"
#include "archive/tgck/entry_pattern.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick::cli {

// Opens an archive for reading its directory. Empty when it is usable, else why not
// ("cannot open: No such file or directory", "not a TGCK archive", "malformed archive: ...").
std::string OpenArchive(TgckReader& reader, const std::string& path);

// The same, told on `err` as "PATH: why"; false when the archive is not usable.
bool OpenForReading(TgckReader& reader, const std::string& path, std::FILE* err);

// An archive argument (archives[at]) that names no file at all may be the first part of a path
// with a space in it that was not quoted: says to quote it when the parts after it join into a
// file. Otherwise, without an archive's extension, it may have been meant as a stored name: says
// how those are picked.
void HintAtInclude(const std::vector<std::string>& archives, std::size_t at, std::FILE* err);

// "PATH: entry N "NAME": problem"
void ReportEntry(std::FILE* err, const std::string& path, std::int32_t index,
                 const std::string& name, const std::string& problem);

// Tells each include pattern that matched no stored name; false when there was one.
bool ReportUnmatched(const PatternSelection& selection, std::FILE* err);

// "tamwick-cli: PATH exists; give --force to replace it", a line.
std::string ExistsLine(const std::string& path);
// "Nothing written: PATH is as it was.", a line.
std::string NothingWrittenText(const std::string& path);
// "Wrote PATH: N entries", a line.
std::string WroteLine(const std::string& path, std::int64_t entries);

}  // namespace tamwick::cli

// Repacking: a new archive from an old one and the folder it was unpacked into, keeping all that
// did not change; and a new archive of a folder alone. Either is planned whole before a byte is
// written, and written to a temporary file beside the new archive that takes its name only when
// complete: an error, a stop or a kill leaves the new archive's name as it was.
//
// A stored entry reads its file at the path that extraction writes it to (the same name rules),
// through handles of the folder that never follow a link.
#pragma once

#include <cstdint>
#include <string>

#include "archive/disk/disk.h"
#include "archive/tgck/tgck_format.h"

namespace tamwick {

enum class RepackLine {
  kEntry,  // what became of one entry (unchanged, changed): for a verbose listing
  kNote,   // kept from the archive, left out, added, normalised: always told
  kError,  // why the new archive is not written
};

class RepackHost {
 public:
  virtual ~RepackHost() = default;
  // One line for a person; names in it are shown safely.
  virtual void Line(RepackLine kind, const std::string& text) = 0;
  // Asked between pieces of the writing: true abandons it, and nothing is written.
  virtual bool Stop() { return false; }
};

struct RepackRequest {
  std::string original;  // the archive repacked; empty for a new archive of the folder alone
  std::string folder;    // the files to put in it
  std::string output;    // the new archive; the original itself with inPlace
  bool inPlace = false;
  bool add = false;      // files the original does not name are appended rather than left out
  bool replace = false;  // an existing file at `output` is replaced; otherwise nothing is written
  // Files below the folder that have more than one name (hard links) are read; otherwise each is
  // refused, since another of its names may lie outside the folder.
  bool hardLinks = false;
  // A patch archive: only the entries of the original whose files differ, then the files it does
  // not name (with `add`); each entry whose file is missing is listed as removed, which a patch
  // cannot say.
  bool patch = false;
};

struct RepackSummary {
  bool written = false;
  bool stopped = false;  // the host asked to stop
  std::int32_t entries = 0;
  std::int32_t unchanged = 0;
  std::int32_t changed = 0;
  std::int32_t kept = 0;
  std::int32_t added = 0;
  std::int32_t leftOut = 0;
  std::int32_t errors = 0;
  bool exists = false;            // nothing written: `output` exists and was not to be replaced
  bool hardLinksRefused = false;  // among the errors, files with more than one name
  std::int32_t removed = 0;       // a patch: entries whose file is missing, listed
};

RepackSummary RepackArchive(const RepackRequest& request, RepackHost& host,
                            Disk& disk = HostDisk());

// A new archive (`request.output`) of every file below `request.folder`: "TGCK" and eight zero
// bytes, the files in the byte order of their paths ('/' between levels) and each empty folder as
// a "name/" entry, the data without gaps, the directory after it, zero in every field the format
// leaves uninterpreted. The new archive itself, when it lies below the folder, is not stored.
RepackSummary CreateArchive(const RepackRequest& request, RepackHost& host,
                            Disk& disk = HostDisk());

// What a repack came to, as every face tells it: "Wrote <output>: 3 entries (1 unchanged, 1
// changed, 0 kept, 1 added)"; without a new archive "Nothing written: <output> is as it was.",
// or with `how` ("Stopped") "<how>: nothing written, <output> is as it was.".
std::string RepackWrittenLine(const RepackSummary& summary, const std::string& output);
std::string NothingWrittenLine(const std::string& output, const std::string& how);

// The longest name, in UTF-16 units, that a new entry may have: what a reader of the format holds
// in its name buffer.
inline constexpr std::size_t kLongestNewName = tgck::kLongestName;

}  // namespace tamwick

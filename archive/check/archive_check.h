// The checks of `tamwick-cli test` and the browser's Test, in one place: each entry's name as the
// engine rules on it, each entry's bytes against what the archive holds, the directory's end, and
// the entries that unpack to one path (a name the archive repeats: the format allows it), and on
// request those that a folder which ignores letter case would take for one file.
// Nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick {

struct CheckFinding {
  enum class Kind {
    kUnsafeName,      // the engine refuses the name
    kMissingBytes,    // the archive does not hold all of the entry's bytes
    kMalformed,       // the directory breaks off; no entry
    kCaseClash,       // the entry and `other` would be one file where letter case is ignored
    kDuplicate,       // no problem, a note: `other`, a later entry, has the entry's path too
    kLandsElsewhere,  // no problem, a note: a name with a leading separator lands inside the
                      // target
    kUnreadable,      // the archive could not be read again for the clashes; no entry
  };
  Kind kind;
  std::int32_t index = 0;  // counted from 1
  std::string name;        // the stored name, UTF-8, as it is
  std::string detail;      // why, or where the entry lands
  std::int32_t otherIndex = 0;
  std::string otherName;

  bool Problem() const { return kind != Kind::kLandsElsewhere && kind != Kind::kDuplicate; }
  // What a front-end shows after the archive's name, names shown safely:
  // entry 3 "a/../b": unsafe name: the name leads out of the target folder
  std::string Text() const;
};

struct ArchiveCheck {
  std::string unusable;      // why the archive cannot be read at all; empty when it can
  std::int32_t entries = 0;  // the directory's count
  // Entries in directory order, then the break, then repeated paths and clashes.
  std::vector<CheckFinding> findings;
  int problems() const;
  bool Whole() const { return unusable.empty() && problems() == 0; }
};

// `caseInsensitive`: look for entries that clash where letter case is ignored (always on Windows
// for the front-ends, whose folders ignore it).
ArchiveCheck CheckArchive(const std::string& path, bool caseInsensitive, Disk& disk = HostDisk());

// A test's report, as every face shows it after the archive's name, one line each: why the
// archive cannot be read, or its findings; `problem` tells a line to be shown as an error.
struct CheckLine {
  bool problem = false;
  std::string text;
};
std::vector<CheckLine> CheckReport(const ArchiveCheck& check);
// What the test came to: "OK, 3 entries" when the archive is whole, else "2 problems found".
std::string CheckVerdict(const ArchiveCheck& check);

// Where a stored name lands below the target when that is not where it reads: a name with a
// leading separator ("/etc/x") is unpacked inside the target all the same ("etc/x", in the host's
// separators). Empty for every other name, refused names included. `levels` is scratch.
std::string LandsElsewhereAs(std::string_view name, std::vector<std::string_view>& levels);

}  // namespace tamwick

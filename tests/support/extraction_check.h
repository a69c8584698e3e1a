// Unpacks arbitrary bytes as an archive into a fresh sandbox and checks the promises the engine
// makes for any input, however hostile:
//   - nothing is created or changed outside the target folder, and the archive is left as it was;
//   - every file below the target holds exactly the bytes the archive has at the place its entry
//     names: all of them when no failure was reported for it, the part the archive really holds
//     when it was reported incomplete; a file that failed keeps what it had before;
//   - the target holds nothing but folders and such files (no links, no leftovers);
//   - the front-end sees one well-formed sequence of calls, every entry the directory holds is
//     visited, a directory that ends early is reported, and no entry is reported twice;
//   - a name that ends in a separator makes a folder or is refused;
//   - no descriptor (on the memory disk: no output) is left open.
// The layout is parsed independently of the engine's reader (tgck_layout.h). Used by the
// fuzzers, the regression inputs they found, and the sweep and hostile-name tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/extract/extractor.h"
#include "tests/support/memory_disk.h"

namespace tamwick::testing {

struct CheckedEntry {
  std::string path;                      // target path as the engine reported it
  std::string name;                      // stored name, as UTF-8
  std::vector<ExtractFailure> failures;  // failures reported while it was in hand, and the
                                         // failed folder it lies below
  int reports = 0;                       // Failure calls while it was in hand
};

struct CheckedExtraction {
  ExtractSummary summary;
  bool badArchive = false;
  std::vector<CheckedEntry> entries;            // in the order visited
  std::vector<ExtractFailure> archiveFailures;  // kMalformed reports
  std::string targetDir;                        // ends with '/'; gone once the check returns
  // Regular files below the target folder after the run: relative path -> content.
  std::map<std::string, std::string> tree;
  std::vector<std::string> violations;  // empty when every promise held

  // The violations, one per line, for a failure message.
  std::string Describe() const;
};

// The sandbox is made in the system's temporary folder. A `fileSizeLimit` above 0 makes every
// write that would grow a file past it fail, as a full disk would, while the engine runs.
CheckedExtraction ExtractAndCheck(std::string_view archive, std::uint64_t fileSizeLimit = 0);

// The same extraction and the same promises on a MemoryDisk: no system call, so thousands of
// inputs a second, with `faults` making chosen disk calls fail. The target is "/in/Data/".
CheckedExtraction ExtractInMemoryAndCheck(std::string_view archive,
                                          const MemoryDiskFaults& faults = {});

}  // namespace tamwick::testing

// A file of a folder copied into the archive being written, checked against what was looked at:
// for the repacker and the change list's save.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "archive/disk/folder_source.h"

namespace tamwick {

// What became of copying an opened file into a writer's room.
enum class SourceCopy { kWhole, kChanged, kReadFailed, kEnded };

// Copies the `stat.size` bytes of `file` into `writer` and checks that the file is still exactly
// what was looked at: a byte more or less, or another size or time, is a file that changed while
// it was read. `stopped()` is asked before each window, `written(error)` is told each window's
// outcome and says whether to go on; both end the copy as kEnded. A read error is left in `error`.
template <class Writer, class Stopped, class Written>
SourceCopy CopySourceFile(SourceFile& file, const SourceStat& stat, Writer& writer, Stopped stopped,
                          Written written, SystemError& error) {
  bool same = true;
  for (std::uint64_t done = 0; same && done < stat.size;) {
    if (stopped()) return SourceCopy::kEnded;
    const std::span<char> room = writer.Room();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), stat.size - done));
    const auto read = file.Read(room.data(), n);
    if (read.error != 0) {
      error = read.error;
      return SourceCopy::kReadFailed;
    }
    same = read.got == n;
    if (!written(writer.Filled(read.got))) return SourceCopy::kEnded;
    done += read.got;
  }
  char more = 0;
  SourceStat after;
  same = same && file.Read(&more, 1).got == 0 && file.Stat(after) && after == stat;
  return same ? SourceCopy::kWhole : SourceCopy::kChanged;
}

}  // namespace tamwick

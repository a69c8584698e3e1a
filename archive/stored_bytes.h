// Writes stored files' bytes from an open archive into output files.
//
// Small files come out of a buffered window of the archive, so that a run of them costs one
// write each and a read only every megabyte. Larger ones are moved in the kernel through a
// pipe, from the archive's cached pages into the output's, without passing through this
// process. Memory stays bounded by the window whatever the entries' sizes. Where the system
// cannot splice the archive or the output, the bytes go through the window instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/file_handle.h"

namespace tamwick {

class StoredBytes {
 public:
  StoredBytes(int archiveFd, std::int64_t archiveSize);

  struct Result {
    std::uint64_t copied = 0;  // bytes written; less than asked when the archive ends sooner
    int error = 0;             // errno of a failed read or write, 0 when all went well
  };

  // Writes the part of [start, start + size) that lies inside the archive to `outFd`.
  Result CopyTo(int outFd, std::int64_t start, std::uint64_t size);

 private:
  bool Splice(int outFd, std::int64_t& pos, std::int64_t end, Result& result);
  bool Buffered(int outFd, std::int64_t& pos, std::int64_t end, Result& result);
  bool OpenPipe();
  bool WriteAll(int outFd, const char* data, std::size_t size, Result& result);

  int fd_;
  std::int64_t size_;

  std::vector<char> window_;
  std::int64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;

  bool splicing_ = true;  // cleared for good once the system refuses to splice
  FileHandle pipeRead_;
  FileHandle pipeWrite_;
  std::size_t piece_ = 0;  // bytes moved through the pipe at a time
};

}  // namespace tamwick

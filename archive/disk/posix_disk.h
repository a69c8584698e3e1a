// The POSIX implementation of the engine's disk (archive/disk/disk.h). The system calls that
// can fail for reasons of the file system go through a table, so that tests can make a disk
// read-only, full or forbidden without root.
#pragma once

#include <sys/types.h>

#include <memory>

#include "archive/disk/disk.h"

namespace tamwick {

struct PosixCalls {
  int (*openat)(int dirFd, const char* name, int flags, mode_t mode);
  int (*mkdirat)(int dirFd, const char* name, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
  int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
};

// The system's own calls.
const PosixCalls& RealPosixCalls();

// A disk on `calls`, which must outlive it.
std::unique_ptr<Disk> MakePosixDisk(const PosixCalls& calls);

}  // namespace tamwick

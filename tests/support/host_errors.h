// The error numbers the host's file system gives for common failures, so that a test can expect
// the system's own words (SystemErrorText) on every host.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace tamwick::testing {

#ifdef _WIN32
inline constexpr int kNoSuchFile = ERROR_FILE_NOT_FOUND;
inline constexpr int kNoSuchFolder = ERROR_PATH_NOT_FOUND;  // a missing folder on the way
inline constexpr int kReadFault = ERROR_READ_FAULT;
#else
inline constexpr int kNoSuchFile = ENOENT;
inline constexpr int kNoSuchFolder = ENOENT;
inline constexpr int kReadFault = EIO;
#endif

}  // namespace tamwick::testing

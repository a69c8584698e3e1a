/*
 * Asks for and raises the POSIX descriptor limit; on Windows the query gives INT_MAX and the raise
 * does nothing.
 */
#include "sysutils/open_files.h"

#include <algorithm>
#include <climits>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tamwick {

int OpenFileLimit() {
#ifndef _WIN32
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // Capped before the cast, since rlim_t can hold more than int.
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
  }
#endif
  return INT_MAX;
}

void RaiseOpenFileLimit() {
#ifndef _WIN32
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

}  // namespace tamwick

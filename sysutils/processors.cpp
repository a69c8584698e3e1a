/*
 * Counts the processors in the process's affinity mask, and falls back to the hardware thread
 * count when the mask cannot be read or is empty.
 */
#include "sysutils/processors.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <bitset>
#else
#include <sched.h>
#endif

namespace tamwick {

int UsableProcessors() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return CPU_COUNT(&set);
  }
#endif
  // hardware_concurrency may answer 0 when the count is unknown.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace tamwick

// How many processors this process may run on: those its affinity allows (as `nproc` counts, so
// that a process held to two of a machine's processors plans for two), at least 1.
#pragma once

namespace tamwick {

int UsableProcessors();

}  // namespace tamwick

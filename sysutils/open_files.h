// How many files this process may hold open at once, and a start-up step that lets it hold as
// many as the system allows it: every file an extraction's workers made stays open until the
// deciding thread has told of it.
#pragma once

namespace tamwick {

// The process's limit of open files (its soft limit), or a large number where the system sets
// none per process.
int OpenFileLimit();
// Raises the soft limit to the hard one, where that is higher.
void RaiseOpenFileLimit();

}  // namespace tamwick

// What the desktop program's command line asks of it once its window is up (the command lines of
// the desktop entry, the file managers' menus and Explorer's verbs are all of this form):
//
//   tamwick [ARCHIVE]...                 each archive unpacked beside itself (Extract)
//   tamwick --extract-to [ARCHIVE]...    the folder dialog, then all into the folder picked;
//                                        without archives, the file dialog first (Extract to...)
#pragma once

#include <string>
#include <vector>

#include "app/tamwick_main.h"

namespace tamwick {

inline constexpr char kExtractToOption[] = "--extract-to";

struct Launch {
  bool extractTo = false;
  std::vector<std::string> archives;  // full paths
  std::string refused;                // an option the program does not take; nothing runs

  // Whether the window starts a batch by itself.
  bool RunsABatch() const { return refused.empty() && (extractTo || !archives.empty()); }
};

// The launch the arguments the window system left ask for.
Launch LaunchOf(const std::vector<std::string>& arguments);

// Starts it on the main window.
void Start(TTamwickMainForm& form, const Launch& launch);

}  // namespace tamwick

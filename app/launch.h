// What the desktop program's command line asks of it once its window is up (the command lines of
// the desktop entry, the file managers' menus and Explorer's verbs are all of this form):
//
//   tamwick [ARCHIVE]...                 each archive unpacked beside itself (Extract)
//   tamwick --extract-to [ARCHIVE]...    the folder dialog, then all into the folder picked;
//                                        without archives, the file dialog first (Extract to...)
//   tamwick --browse [ARCHIVE]...        a browser window on each archive; without archives, the
//                                        file dialog first (Browse...)
#pragma once

#include <string>
#include <vector>

#include "app/tamwick_main.h"

namespace tamwick {

inline constexpr char kExtractToOption[] = "--extract-to";
inline constexpr char kBrowseOption[] = "--browse";

struct Launch {
  bool extractTo = false;
  bool browse = false;
  std::vector<std::string> archives;  // full paths
  std::string refused;                // an option the program does not take; nothing runs

  // Whether the window starts a batch by itself.
  bool RunsABatch() const { return refused.empty() && !browse && (extractTo || !archives.empty()); }
  // Whether the window opens browsers (or asks for an archive to browse) by itself.
  bool Browses() const { return refused.empty() && browse; }
};

// The launch the arguments the window system left ask for.
Launch LaunchOf(const std::vector<std::string>& arguments);

// Starts it on the main window. Browsers open at once; a batch waits for its turn first.
void Start(TTamwickMainForm& form, const Launch& launch);

}  // namespace tamwick

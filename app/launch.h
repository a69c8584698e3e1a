// What the desktop program's command line asks of it once its window is up (the command lines of
// the desktop entry, the file managers' menus and Explorer's verbs are all of this form):
//
//   tamwick [ARCHIVE]...                 each archive unpacked beside itself (Extract)
//   tamwick --extract [ARCHIVE]...       the same, spelt out (the Extract verbs and actions)
//   tamwick --extract-to [ARCHIVE]...    the folder dialog, then all into the folder picked;
//                                        without archives, the file dialog first (Extract to...)
//   tamwick --browse [ARCHIVE]...        a browser window on each archive, cascaded, and only
//                                        they (what opening an archive from the desktop does):
//                                        the main window shows once a browser's job writes to its
//                                        log; without archives, the main window and the file
//                                        dialog first (Browse...)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/tamwick_main.h"
#include "components/views.h"
#include "sysutils/batch_turn.h"
#include "sysutils/catalogue.h"

namespace tamwick {

inline constexpr char kExtractOption[] = "--extract";
inline constexpr char kExtractToOption[] = "--extract-to";
inline constexpr char kBrowseOption[] = "--browse";
inline constexpr char kLanguageOption[] = "--lang=";

struct Launch {
  bool extractTo = false;
  bool browse = false;
  std::vector<std::string> archives;    // full paths
  std::string refused;                  // an option the program does not take; nothing runs
  std::optional<std::string> language;  // --lang=LANG, the last one given

  // Whether the window starts a batch by itself.
  bool RunsABatch() const { return refused.empty() && !browse && (extractTo || !archives.empty()); }
  // Whether the window opens browsers (or asks for an archive to browse) by itself.
  bool Browses() const { return refused.empty() && browse; }
  // Whether only the browsers show: the main window stays hidden until a job writes to its log.
  bool BrowsesOnly() const { return Browses() && !archives.empty(); }
};

// The launch the arguments the window system left ask for.
Launch LaunchOf(const std::vector<std::string>& arguments);

// Starts it on the main window at once.
void Start(TTamwickMainForm& form, const Launch& launch);

// The line the main window shows while its batch waits for another Tamwick's to end.
inline constexpr char kWaitingForTurn[] =
    N_("Waiting for the other Tamwick window to finish its batch\u2026");

// Starts it on the shown main window once the batch turn is this program's (BatchTurn): at once
// when it is free, else after the log has said that it waits, looking again a few times a second
// while the window goes on answering. The turn is held until the batch has ended.
class TurnWait {
 public:
  TurnWait(TTamwickMainForm& form, Launch launch);
  TurnWait(const TurnWait&) = delete;
  TurnWait& operator=(const TurnWait&) = delete;
  ~TurnWait();

  bool Waiting() const { return timer_.Waiting(); }

 private:
  void Look();

  TTamwickMainForm& form_;
  const Launch launch_;
  TTimer timer_;
  std::optional<BatchTurn> turn_;
  bool started_ = false;
};

}  // namespace tamwick

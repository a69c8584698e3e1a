// The design's three windows, made by a test, put where the program looks for them and the main
// window shown; and taken back at the test's end, every browser hidden first.
#pragma once

#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/components/driver.h"

namespace tamwick::testing {

inline void ShowProgramWindows(TTamwickMainForm& main, TProgressForm& progress,
                               TOverwriteWarningForm& question) {
  TamwickMainForm = &main;
  ProgressForm = &progress;
  OverwriteWarningForm = &question;
  driver::ShowAndWait(main);
}

inline void HideProgramWindows(TTamwickMainForm& main) {
  for (TBrowserForm* browser : main.Browsers()) browser->Hide();
  main.Hide();
  TamwickMainForm = nullptr;
  ProgressForm = nullptr;
  OverwriteWarningForm = nullptr;
}

}  // namespace tamwick::testing

// Puts the program's three windows on the screen at once, as a run shows them: the main window,
// the progress window with its gauge at 3 of 8, and the overwrite question. Runs until ended;
// accessibility-tree reads what screen readers are told about them.
#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"

int main(int argc, char** argv) {
  using namespace tamwick;
  TApplication application;
  Application->Initialize(argc, argv);
  Application->CreateForm(TamwickMainForm);
  Application->CreateForm(ProgressForm);
  Application->CreateForm(OverwriteWarningForm);
  TamwickMainForm->Show();
  ProgressForm->ProgressBar->SetMaxValue(8);
  ProgressForm->ProgressBar->SetProgress(3);
  ProgressForm->Show();
  OverwriteWarningForm->Show();
  Application->Run();
  return 0;
}

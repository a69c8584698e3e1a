// Puts the program's windows on the screen at once, as a run shows them: the main window, the
// progress window with its gauge at 3 of 8, the overwrite question, and a browser on an archive
// written into the folder given as the argument. Runs until ended; accessibility-tree reads what
// screen readers are told about them.
#include <string>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/support/tgck_builder.h"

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
  if (!Application->Arguments().empty()) {
    testing::ArchivePlan plan;
    plan.entries = {{testing::U16("maps/a.txt"), "a"},
                    {testing::U16("readme.txt"), "read me"},
                    {testing::U16("z\xc3\xbc.bin"), std::string(4, '\0')}};
    const std::string archive = Application->Arguments().front() + "/Sample.rwd";
    testing::WriteFile(archive, testing::BuildArchive(plan));
    TamwickMainForm->OpenBrowser(archive);
  }
  Application->Run();
  return 0;
}

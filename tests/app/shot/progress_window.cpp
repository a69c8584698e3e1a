// Puts the progress window on screen half way through an archive for the README's picture: a
// game's archive of 100 files, held after the 50th until the program is ended. With --dark, in a
// dark palette.

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/gui_extract_host.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/paths.h"
#include "tests/app/shot/dark_palette.h"
#include "tests/support/tgck_builder.h"

namespace {

using namespace tamwick;

constexpr int kEntries = 100;
// Must lie between 1 and kEntries, or the count never meets it and the window is not held.
constexpr int kHoldAfter = 50;

class HeldHost : public GuiExtractHost {
 public:
  HeldHost(TMemo& log, std::filesystem::path root) : GuiExtractHost(log), root_(std::move(root)) {}

  // The base class goes first, so its handling of the 50th file is over before the hold begins;
  // its answer is kept across the wait and passed on.
  bool EntryDone() override {
    const bool stop = GuiExtractHost::EntryDone();
    if (++done_ == kHoldAfter) {
      // The window holds its texts; the files are not needed any more.
      std::filesystem::remove_all(root_);
      // A nested loop keeps the window painting and answering while the extraction waits inside
      // this call. Nothing here exits it, so it ends when the application quits.
      QEventLoop().exec();
    }
    return stop;
  }

 private:
  std::filesystem::path root_;
  int done_ = 0;
};

std::string BuildGameArchive(const std::filesystem::path& folder) {
  const char* const kinds[] = {"art/%s%02d.tga", "sfx/%s%02d.wav", "maps/%s%02d.map"};
  const char* const names[] = {"knight", "ranger", "captain", "archer", "outpost"};
  testing::ArchivePlan layout;
  for (int i = 0; i < kEntries; ++i) {
    char name[64];
    // i % 3 and i / 3 together fix i, so no two entries share a path, and the number runs from 00
    // to 33. The 50th entry, i = 49, is sfx/outpost16.wav.
    std::snprintf(name, sizeof name, kinds[i % 3], names[i % 5], i / 3);
    layout.entries.emplace_back(testing::U16(name), std::string(64, 'x'));
  }
  std::filesystem::create_directories(folder);
  const std::string archive = (folder / "Data.rwd").string();
  testing::WriteFile(archive, testing::BuildArchive(layout));
  return archive;
}

}  // namespace

using tamwick::qt::WidgetOf;

int main(int argc, char** argv) {
  TApplication application;
  application.Initialize();
  if (argc > 1 && std::strcmp(argv[1], "--dark") == 0) testing::UseDarkPalette();
  application.CreateForm(TamwickMainForm);
  application.CreateForm(ProgressForm);
  application.CreateForm(OverwriteWarningForm);

  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "tamwick-progress-shot";
  // Files left by an earlier run could bring up the overwrite question.
  std::filesystem::remove_all(root);
  const std::string archive = BuildGameArchive(root);
  TamwickMainForm->SetExtractHost(std::make_unique<HeldHost>(*TamwickMainForm->Memo1, root));

  // The zero delay queues the work until Run has the event loop going. Capturing by reference
  // holds because main's locals outlive Run.
  QTimer::singleShot(0, [&] {
    const std::string target = TargetFolderOf(archive);
    TamwickMainForm->Memo1->Lines().Clear();
    TamwickMainForm->Memo1->Lines().Add(ArchiveStatusText(archive, target));
    TamwickMainForm->ExtractArchive(archive, target);
  });
  application.Run();
  return 0;
}

// Puts the main window on screen after a batch, for the README's pictures: a game's archive
// stopped part way with some of its files already there, a mod with names that are refused, a
// text file that is no archive, and an archive unpacked whole. The questions are answered "No to
// All" and the bad archive's box is left out, so the batch runs alone; the window then stays.
//
//   main_window_shot [--dark | --open] [--lang=LANG]
//       --dark: in a dark palette, as on a dark desktop theme; --open: then Extract, its file
//       dialog left open; --lang: in that language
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
#include "sysutils/catalogue.h"
#include "tests/app/shot/dark_palette.h"
#include "tests/support/tgck_builder.h"

namespace {

using namespace tamwick;
namespace fs = std::filesystem;

class UnattendedHost : public GuiExtractHost {
 public:
  using GuiExtractHost::GuiExtractHost;
  void BadArchive(BadArchiveKind, const std::string&, const std::string&) override {}
  OverwriteAnswer AskOverwrite(const std::string&, std::optional<FileTime>) override {
    return OverwriteAnswer::kNoToAll;
  }
  bool EntryDone() override {
    GuiExtractHost::EntryDone();
    return ++done_ == 25;  // Stop, in the first archive
  }

 private:
  int done_ = 0;
};

void WriteArchive(const fs::path& path, const std::vector<std::string>& names) {
  testing::ArchivePlan layout;
  for (const std::string& name : names) layout.entries.emplace_back(testing::U16(name), "data");
  testing::WriteFile(path.string(), testing::BuildArchive(layout));
}

std::vector<std::string> Prepare(const fs::path& games) {
  fs::remove_all(games);
  fs::create_directories(games / "Data/maps");
  std::vector<std::string> data;
  for (int i = 0; i < 40; ++i) data.push_back("maps/map" + std::to_string(i) + ".map");
  WriteArchive(games / "Data.rwd", data);
  for (int i = 0; i < 3; ++i)
    testing::WriteFile((games / "Data/maps").string() + "/map" + std::to_string(i) + ".map",
                       "mine");
  WriteArchive(games / "Mods.rwd", {"../../autoexec.cfg", "mods/castle.map", "mods/readme.txt"});
  testing::WriteFile((games / "Readme.txt").string(), "Thanks for playing!");
  WriteArchive(games / "Music.rwd", {"music/theme.ogg", "music/battle.ogg"});
  return {(games / "Data.rwd").string(), (games / "Mods.rwd").string(),
          (games / "Readme.txt").string(), (games / "Music.rwd").string()};
}

}  // namespace

using tamwick::qt::WidgetOf;

int main(int argc, char** argv) {
  const bool dark = argc > 1 && std::strcmp(argv[1], "--dark") == 0;
  const bool open = argc > 1 && std::strcmp(argv[1], "--open") == 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lang=", 7) == 0) SelectLanguage(argv[i] + 7);
  }
  TApplication application;
  application.Initialize();
  if (dark) testing::UseDarkPalette();
  application.CreateForm(TamwickMainForm);
  application.CreateForm(ProgressForm);
  application.CreateForm(OverwriteWarningForm);
  TamwickMainForm->SetExtractHost(std::make_unique<UnattendedHost>(*TamwickMainForm->Memo1));
  const std::vector<std::string> archives =
      Prepare(fs::temp_directory_path() / "tamwick-shot" / "games");
  application.Post([archives, open] {
    TamwickMainForm->ExtractFiles(archives);
    if (!open) return;
    // The dialog opens among the game's archives.
    TamwickMainForm->SelectFiles->SetFileName(
        (fs::path(archives.front()).parent_path() / "*.rwd").string());
    TamwickMainForm->ExtractClick(TamwickMainForm->Extract);
  });
  application.Run();
  return 0;
}

// Puts an archive browser on screen for the README's pictures: a game's archive with folders of
// maps, scripts, textures and data, the textures folder open and a picture of it previewed (in
// the dark palette: the data folder open and a file's bytes previewed); or, with --compare, the
// archive compared with an older one and a changed script shown beside its old lines.
//
//   browser_window_shot [--dark | --compare | --edited]
//                                    --dark: in a dark palette, as on a dark desktop theme;
//                                    --compare: compared with an older archive;
//                                    --edited: changes staged and not saved: a file added, one
//                                    replaced, one renamed, one deleted, a new folder
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/browser_compare.h"
#include "app/browser_edit.h"
#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/app/shot/dark_palette.h"
#include "tests/support/tgck_builder.h"

namespace {

using namespace tamwick;
namespace fs = std::filesystem;

// An uncompressed 24-bit TGA of a sky over a field: something to look at in the preview.
std::string Landscape(int width, int height) {
  std::string tga(18, '\0');
  tga[2] = 2;  // true colour, uncompressed
  tga[12] = static_cast<char>(width & 0xFF);
  tga[13] = static_cast<char>(width >> 8);
  tga[14] = static_cast<char>(height & 0xFF);
  tga[15] = static_cast<char>(height >> 8);
  tga[16] = 24;
  tga[17] = 0x20;  // top row first
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool sky = y < height * 3 / 5 + (x % 40 < 20 ? x % 20 : 20 - x % 20) / 4;
      const int shade = 255 * y / height;
      const std::uint8_t red = sky ? 90 + shade / 3 : 60 + (x * 7 % 30);
      const std::uint8_t green = sky ? 150 + shade / 4 : 130 + (y * 5 % 40);
      const std::uint8_t blue = sky ? 235 : 50;
      tga += static_cast<char>(blue);
      tga += static_cast<char>(green);
      tga += static_cast<char>(red);
    }
  }
  return tga;
}

// The archive as an earlier release had it, when `older`: a script with other lines, a map that
// is gone, another that was moved, and no sounds.
std::string Prepare(const fs::path& games, bool older = false) {
  if (!older) {
    fs::remove_all(games);
    fs::create_directories(games);
  }
  testing::ArchivePlan layout;
  auto add = [&layout](const std::string& name, std::string bytes) {
    layout.entries.emplace_back(testing::U16(name), std::move(bytes));
  };
  for (int i = 1; i <= 6; ++i)
    add("maps/desert/dune" + std::to_string(i) + ".map", std::string(4000 + 900 * i, 'm'));
  for (int i = 1; i <= 3; ++i) {
    add((older && i == 3 ? "maps/glade" : "maps/forest/glade") + std::to_string(i) + ".map",
        std::string(3500 * i, 'f'));
  }
  if (older) add("maps/forest/clearing.map", std::string(2000, 'c'));
  add("units.txt", older ? "unit Archer\n  hp = 100\n  speed = 4\nunit Scout\n  hp = 60\n"
                         : "unit Archer\n  hp = 120\n  speed = 4\n  range = 9\n"
                           "unit Scout\n  hp = 60\n");
  add("scripts/ai.txt", "attack when ready\n");
  add("textures/field.tga", Landscape(240, 160));
  add("textures/stone.tga", Landscape(64, 64));
  add("textures/water.tga", Landscape(128, older ? 48 : 32));
  if (!older) add("sounds/horn.wav", std::string(22050, 'w'));
  std::string units;
  for (int i = 0; i < 3000; ++i) units += static_cast<char>(i % 7 == 0 ? 'A' + i % 26 : i * 13);
  add("data/units.bin", units);
  add("data/terrain.dat", std::string(9000, '\x01'));
  add("readme.txt", older ? "Thanks!\n" : "Thanks for playing!\n");
  if (older) add("credits.txt", "Made by the team\n");
  const fs::path archive = games / (older ? "Data-1.0.rwd" : "Data.rwd");
  testing::WriteFile(archive.string(), testing::BuildArchive(layout));
  return archive.string();
}

// The folder `name` open, the file `item` of it selected and previewed.
void ShowFolder(TBrowserForm& browser, const std::string& name, int item) {
  const browser::ArchiveIndex& index = browser.Index();
  for (const browser::FolderId folder : index.Subfolders(browser::kTopFolder)) {
    if (index.FolderName(folder) != name) continue;
    browser.OpenFolder(folder);
    browser.Entries->Select(item);
    browser.Entries->SetFocus();
  }
}

// Once the comparison is shown, the changed script selected, in a window wide enough for the
// State column.
void ShowChangedScript(TBrowserForm& browser) {
  browser.SetClientSize(browser.Scaled(1180), browser.Scaled(600));
  for (int item = 0; item < browser.Entries->ItemCount(); ++item) {
    if (browser.Entries->CellText(item, kNameColumn) == "units.txt") browser.Entries->Select(item);
  }
  browser.Entries->SetFocus();
}

// A modder's few changes, staged in the top folder.
void StageChanges(TBrowserForm& browser, const fs::path& games) {
  const fs::path mine = games / "mine";
  fs::create_directories(mine);
  testing::WriteFile((mine / "balance.txt").string(), "unit Archer\n  hp = 140\n");
  testing::WriteFile((mine / "readme.txt").string(), "Thanks for playing the new maps!\n");
  BrowserEdit& edit = browser.Editing();
  edit.AddFiles({(mine / "balance.txt").string()}, "");
  edit.Replace("readme.txt", (mine / "readme.txt").string());
  edit.Rename("sounds", "audio");
  edit.Delete({"scripts/units.txt"});
  edit.NewFolder("mods");
  browser.OpenFolder(browser::kTopFolder);
  // The replaced readme, its new text previewed.
  const std::vector<browser::Row>& rows = browser.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].folder() && browser.Index().StoredName(rows[i].id()) == "readme.txt") {
      browser.Entries->Select(static_cast<int>(i));
      browser.Entries->OnSelectItem(browser.Entries);
    }
  }
  browser.Entries->SetFocus();
}

}  // namespace

int main(int argc, char** argv) {
  const bool dark = argc > 1 && std::strcmp(argv[1], "--dark") == 0;
  const bool compare = argc > 1 && std::strcmp(argv[1], "--compare") == 0;
  const bool edited = argc > 1 && std::strcmp(argv[1], "--edited") == 0;
  TApplication application;
  application.Initialize();
  if (dark) testing::UseDarkPalette();
  application.CreateForm(TamwickMainForm);
  application.CreateForm(ProgressForm);
  application.CreateForm(OverwriteWarningForm);
  const fs::path games = fs::temp_directory_path() / "tamwick-shot" / "browse";
  const std::string archive = Prepare(games);
  const std::string older = Prepare(games, true);
  TTimer waiting;
  TBrowserForm* browser = nullptr;
  waiting.OnTimer = [&](TObject*) {
    if (!browser->Compare().Shown()) return waiting.Start(50);
    ShowChangedScript(*browser);
  };
  application.Post([&] {
    browser = TamwickMainForm->OpenBrowser(archive);
    if (browser == nullptr) return;
    if (edited) return StageChanges(*browser, games);
    if (!compare) return ShowFolder(*browser, dark ? "data" : "textures", 0);
    browser->Compare().Start(older);
    waiting.Start(50);
  });
  application.Run();
  return 0;
}

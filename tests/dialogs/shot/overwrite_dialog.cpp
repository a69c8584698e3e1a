// Puts the overwrite question on screen for the README's picture: a file in a folder tree like a
// game's, last written at a fixed time, asked about until the program is ended.
//
//   overwrite_dialog_shot [--long]     --long: a path of 280 characters, as deep as a mod's go

#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/overwrite_warning.h"

using tamwick::qt::WidgetOf;

int main(int argc, char** argv) {
  const bool deep = argc > 1 && std::string(argv[1]) == "--long";
  tamwick::TApplication application;
  application.Initialize();
  application.CreateForm(tamwick::OverwriteWarningForm);

  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tamwick-shot";
  std::filesystem::path file = root / "Kohan2/Data/maps";
  for (int level = 0; deep && file.string().size() < 260; ++level)
    file /= "a_rather_long_folder_name_for_testing_0" + std::to_string(level);
  file /= "Swords & Shields.map";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "old";
  std::tm written{};
  written.tm_year = 2004 - 1900;
  written.tm_mon = 9;
  written.tm_mday = 20;
  written.tm_hour = 15;
  written.tm_min = 7;
  written.tm_sec = 43;
  written.tm_isdst = -1;
  const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&written), 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);

  // The question holds its texts once it is up; the files are not needed any more.
  QTimer::singleShot(0, [&] { std::filesystem::remove_all(root); });
  tamwick::OverwriteWarningForm->AskOverwrite(file.string());
  return 0;
}

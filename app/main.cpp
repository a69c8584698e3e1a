// Tamwick: unpacks TGCK game archives (.rwd) into folders named after them.
//
//   tamwick [ARCHIVE]...                the window; archives given are unpacked at once, as
//                                       by Extract (also spelt --extract)
//   tamwick --extract-to [ARCHIVE]...   the same into a folder asked for first, as Extract to...
//   tamwick --browse [ARCHIVE]...       only a browser window on each archive, as Browse...

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/launch.h"
#include "app/tamwick_main.h"
#include "browser/drag_folder.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/open_files.h"

using tamwick::Application;

namespace {

constexpr char kUsage[] =
    "Usage: tamwick [OPTION]... [ARCHIVE]...\n"
    "Unpacks TGCK game archives (.rwd, \"TimeGate WAD files\") in a window.\n"
    "Each ARCHIVE given is unpacked at once into a folder named after it beside it\n"
    "(Data.rwd into Data/); without one, the window waits for Extract.\n"
    "\n"
    "  --extract       the same, spelt out: unpack each ARCHIVE beside itself\n"
    "  --extract-to    ask for a folder first and unpack each ARCHIVE into a folder\n"
    "                  named after it there (Data.rwd into FOLDER/Data/); without\n"
    "                  an ARCHIVE, ask for the archives first, as Extract to... does\n"
    "  --browse        open a browser window on each ARCHIVE instead, to see what it\n"
    "                  holds and take out part of it; only the browsers show, the\n"
    "                  main window once a browser's job writes to its log, and the\n"
    "                  program ends with the last window closed (what opening an\n"
    "                  archive from the desktop does); without an ARCHIVE, ask for\n"
    "                  one first, as Browse... does\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and licence and exit\n"
    "  --              every argument after it is an archive\n"
    "\n";
constexpr char kUsageEnd[] = "tamwick-cli unpacks archives without a window.\n";

// The release, and the window's title beside it, which does not follow the release.
std::string VersionText() {
  return std::string("tamwick " TAMWICK_VERSION "\n(" TAMWICK_VERSION " is this release; \"") +
         tamwick::kMainFormCaption +
         "\" is the window's title, which stays as it was.)\n"
         "MIT licence: Copyright (c) 2026 the Tamwick maintainers\n";
}

bool IsOption(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-';
}

int RefuseOption(std::string_view argument) {
  tamwick::ShowOutsideWindows(
      "tamwick: unknown option '" + std::string(argument) + "'\nTry 'tamwick --help'.\n", true);
  return 2;
}

// The program's own options are read before a window system is asked for, so that --help,
// --version and a wrong option are answered on a terminal without a display; a program without a
// console of its own shows them in a box. The window system's options are passed over with their
// values. -1: go on.
int AnswerWithoutWindows(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      tamwick::ShowOutsideWindows(
          std::string(kUsage) + tamwick::kWindowSystemOptionsHelp + kUsageEnd, false);
      return 0;
    }
    if (argument == tamwick::kExtractOption || argument == tamwick::kExtractToOption ||
        argument == tamwick::kBrowseOption)
      continue;
    if (argument == "--version" || argument == "-V") {
      tamwick::ShowOutsideWindows(VersionText(), false);
      return 0;
    }
    if (const int values = tamwick::WindowSystemOptionValues(argument); values >= 0) {
      i += values;
    } else if (IsOption(argument)) {
      return RefuseOption(argument);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerWithoutWindows(argc, argv); answered >= 0) return answered;
#ifdef SIGXFSZ
  // A file-size limit makes the write fail, and the log name the file, instead of killing the
  // program part way through a batch.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  tamwick::RaiseOpenFileLimit();
  tamwick::TApplication application;
  try {
    Application->Initialize(argc, argv);
    const tamwick::Launch launch = tamwick::LaunchOf(Application->Arguments());
    // An option the window system left: one it does not take on this platform.
    if (!launch.refused.empty()) return RefuseOption(launch.refused);
    // The icon of packaging/, compiled in; Wayland compositors ignore window icons and take the
    // one of the desktop entry named here.
    Application->SetIdentity(":/org.example.Tamwick.png", "org.example.Tamwick");
    Application->CreateForm(tamwick::TamwickMainForm);  // the first form: the main window
    Application->CreateForm(tamwick::ProgressForm);
    Application->CreateForm(tamwick::OverwriteWarningForm);
    // What a browser's drag left when a run of the program ended without cleaning up.
    tamwick::browser::DragFolder::RemoveLeftovers(tamwick::browser::DragFolder::DefaultParent());
    // Archives opened with the program (from a file manager, say) run as soon as it is up.
    // Explorer starts one process per selected archive: each shows its window at once and waits
    // there for the one before to finish its batch.
    std::optional<tamwick::TurnWait> turn;
    Application->ShowMainForm = !launch.BrowsesOnly();
    if (launch.Browses()) {
      Application->Post([&launch] { tamwick::Start(*tamwick::TamwickMainForm, launch); });
    } else if (launch.RunsABatch()) {
      turn.emplace(*tamwick::TamwickMainForm, launch);
    }
    Application->Run();
  } catch (const std::exception& e) {
    Application->ShowException(e.what());
  } catch (...) {
    Application->ShowException("");
  }
  return 0;
}

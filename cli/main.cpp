#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/platform.h"
#include "sysutils/catalogue.h"
#include "sysutils/open_files.h"

namespace {

// Before main nothing but an allocation can fail: the libraries' own statics, in an address space
// too small for them, end the program as running out of memory in main does.
[[noreturn]] void OutOfMemoryBeforeMain() {
  std::fputs("tamwick-cli: out of memory\n", stderr);
  std::_Exit(tamwick::cli::kExitProblem);
}
const std::terminate_handler kDefaultTerminate = std::set_terminate(OutOfMemoryBeforeMain);

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(kDefaultTerminate);
  // Before anything else: a request to end that comes as the program starts is one like any other.
  tamwick::cli::CatchEndRequests();
  tamwick::RaiseOpenFileLimit();
  try {
    const std::vector<std::string> args = tamwick::cli::StartProcess(argc, argv);
    tamwick::SelectLanguage(tamwick::LanguageFromSettings());
    // A double click in Explorer: the help stays on the screen until it has been read.
    if (args.empty() && tamwick::cli::ConsoleIsItsOwn()) {
      tamwick::cli::StopCatchingEndRequests();
      tamwick::cli::RunCli({"--help"});
      tamwick::cli::PrintText(stdout,
                              "\nThis is a command-line program: run it from cmd or "
                              "PowerShell. Press a key to close this window.");
      std::fflush(stdout);
      tamwick::cli::AwaitKey();
      return tamwick::cli::kExitOk;
    }
    return tamwick::cli::RunCli(args);
  } catch (const std::bad_alloc&) {
    std::fputs("tamwick-cli: out of memory\n", stderr);
    return tamwick::cli::kExitProblem;
  }
}

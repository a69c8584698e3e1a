#include <cstdio>
#include <new>

#include "cli/commands.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
  // Lines of the log and of the errors reach a shared pipe in the order they were written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    return tamwick::cli::RunCli(tamwick::cli::StartProcess(argc, argv));
  } catch (const std::bad_alloc&) {
    std::fputs("tamwick-cli: out of memory\n", stderr);
    return tamwick::cli::kExitProblem;
  }
}

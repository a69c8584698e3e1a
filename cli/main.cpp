#include <cstdio>
#include <new>

#include "cli/commands.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
  try {
    return tamwick::cli::RunCli(tamwick::cli::StartProcess(argc, argv));
  } catch (const std::bad_alloc&) {
    std::fputs("tamwick-cli: out of memory\n", stderr);
    return tamwick::cli::kExitProblem;
  }
}

#include <csignal>
#include <cstdio>
#include <new>

#include "cli/commands.h"

int main(int argc, char** argv) {
  // Lines of the log and of the errors reach a shared pipe in the order they were written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifdef SIGXFSZ
  // A file-size limit makes the write fail (and be reported) instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  try {
    return tamwick::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fputs("tamwick-cli: out of memory\n", stderr);
    return tamwick::cli::kExitProblem;
  }
}

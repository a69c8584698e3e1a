#include "cli/commands.h"

int main(int argc, char** argv) {
  return tamwick::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc));
}

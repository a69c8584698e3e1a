/*
 * Hands the command line to RunTests and returns its result as the exit status.
 */
#include "tests/components/driver.h"

int main(int argc, char** argv) {
  return tamwick::driver::RunTests(argc, argv);
}

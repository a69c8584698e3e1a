// Runs tamwick-cli's commands in this process, its standard output and error caught as text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace tamwick::testing {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string Drain(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline CliRun Cli(std::vector<std::string> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = cli::RunCli(args, out, err);
  return {status, Drain(out), Drain(err)};
}

}  // namespace tamwick::testing

#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tamwick::cli {

inline constexpr int kExitOk = 0;
// 1: a bad or malformed archive, an entry refused, failed or incomplete, an include pattern that
// matched nothing, or Cancel at the overwrite question.
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUsage = 2;

// Runs one command line (without the program name).
int RunCli(std::vector<std::string> args, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace tamwick::cli

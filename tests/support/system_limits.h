// Files at the edges of what a system's calls take: below more folder levels than one path may
// name whole (PATH_MAX on POSIX, MAX_PATH on Windows), and dated before 1970 or after 3000. The
// helpers reach them level by level (POSIX) or in the long path form (Windows), so a test can make,
// read and remove what a program under test must cope with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tamwick::testing {

// "<level>/<level>/.../<leaf>": folder levels of 200 characters, as many as make any path that
// holds it longer than the system names whole. On Windows only a few: Wine runs on a POSIX path.
std::string DeepName(const std::string& leaf);

// `relative` ('/' between levels) below `root`, whatever its length.
void WriteBelow(const std::filesystem::path& root, const std::string& relative,
                const std::string& bytes);
std::optional<std::string> ReadBelow(const std::filesystem::path& root,
                                     const std::string& relative);
void SetLastWriteBelow(const std::filesystem::path& root, const std::string& relative,
                       std::int64_t secondsSince1970);
// Removes the file and then its folder levels, which must be empty then.
void RemoveBelow(const std::filesystem::path& root, const std::string& relative);

// A folder on a file system that keeps any date (tmpfs), for the test to make its own folders
// in; empty when there is none.
std::optional<std::filesystem::path> AnyDateFolder();

}  // namespace tamwick::testing

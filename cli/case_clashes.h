// tamwick-cli test on a folder that ignores letter case: the entries whose files such a folder
// would take for one, told in pairs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tamwick::cli {

// Two entries clash when their paths below the target are the same once Unicode simple case
// folding is applied, but are not the same path as stored (an exact duplicate is the overwrite
// question's business). Folders that differ in case alone are one folder on such a system and no
// clash; only the files' paths are compared.
//
// The directory is read twice: the first reading keeps a hash of each folded path (16 bytes an
// entry), the second looks at the entries whose hashes met, and only at those.
class CaseClashes {
 public:
  // Notes an entry that extraction would write, its name split into `levels`.
  void Note(std::int32_t index, const std::vector<std::string_view>& levels);

  // Reads the archive at `path` again for the entries whose hashes met and tells each clash on
  // `err` ("PATH: Case clash: entry 1 "A.txt" and entry 2 "a.txt""); the number told.
  int Report(const std::string& path, std::FILE* err);

 private:
  struct Noted {
    std::uint64_t hash;
    std::int32_t index;
  };
  void FoldedPath(const std::vector<std::string_view>& levels);
  std::vector<std::int32_t> Suspects();

  std::vector<Noted> noted_;
  std::string key_;  // the folded path in hand
};

}  // namespace tamwick::cli

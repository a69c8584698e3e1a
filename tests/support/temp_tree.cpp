/*
 * Makes a uniquely named folder for a test, removes it with all it holds when the object dies, and
 * reads a tree back in a form that compares directly.
 */
#include "tests/support/temp_tree.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tamwick::testing {

#ifdef _WIN32
// No mkdtemp on Windows: a fresh random name, made only if nobody has it.
TempDir::TempDir(const std::filesystem::path& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = parent / ("tamwick-test-" + std::to_string(random()));
    std::error_code ec;
    // True only if this call made the folder, so a name already taken leads to another attempt.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}
#else
TempDir::TempDir(const std::filesystem::path& parent) {
  // mkdtemp writes the final name over the six X's, so it needs a string it may change.
  std::string pattern = (parent / "tamwick-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make folders read-only; open them up again so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the iterator steps into the folder, which it could not read otherwise. Links are
    // skipped because permissions() would follow them and change their targets.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::pair<std::string, std::string>> TreeOf(const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::string>> tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // is_regular_file follows links, so links to files need the second test.
    if (!e.is_regular_file() || e.is_symlink()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    tree.emplace_back(std::filesystem::relative(e.path(), root).generic_string(), s.str());
  }
  // Directory order is unspecified; sorting makes results comparable.
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace tamwick::testing

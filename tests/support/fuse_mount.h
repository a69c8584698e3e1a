// A file system without unnamed files (O_TMPFILE), hard links or a rename that refuses to
// replace, mounted through FUSE for one test: a small FAT image through fusefat, which also does
// not tell letter case apart, or a folder of the temporary folder through bindfs. Mounting needs
// root, /dev/fuse and the tools (scripts/deps); without them the mount says why not, for the test
// to skip. Linux only.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_tree.h"

namespace tamwick::testing {

class FuseMount {
 public:
  enum class Kind { kFat, kBind };

  explicit FuseMount(Kind kind);
  ~FuseMount();  // unmounts
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool mounted() const { return whyNot_.empty(); }
  // Why there is no mount; empty when there is one.
  const std::string& whyNot() const { return whyNot_; }
  // The mounted folder.
  const std::filesystem::path& path() const { return mountPoint_; }

 private:
  void Mount(Kind kind);

  TempDir dir_;  // the image or the mirrored folder, and the mount point
  std::filesystem::path mountPoint_;
  std::string whyNot_;
};

}  // namespace tamwick::testing

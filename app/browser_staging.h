// What dropping files into a browser and putting back files changed in their programs ask of the
// browser's editing: staging an add, a replace or a rename, and what an entry is now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/repack/change_list.h"

namespace tamwick {

class EditStaging {
 public:
  virtual ~EditStaging() = default;
  // Each stages one change; the reason it is refused, or empty when it is staged. Names in the
  // archive take '/' between levels.
  virtual std::string StageAdd(const std::string& file, const std::string& name) = 0;
  virtual std::string StageAddFolder(const std::string& folder, const std::string& under) = 0;
  virtual std::string StageReplace(const std::string& name, const std::string& file) = 0;
  virtual std::string StageRename(const std::string& from, const std::string& to) = 0;
  // The size of the file called `name` as it would be saved now; empty when there is none.
  virtual std::optional<std::uint64_t> FileSize(const std::string& name) const = 0;
};

// The staging on a change list of the browser's archive.
class ChangeListStaging : public EditStaging {
 public:
  // Empty when the archive can be edited, else why not.
  std::string Open(const std::string& archive) { return changes_.Open(archive); }
  ChangeList& Changes() { return changes_; }

  std::string StageAdd(const std::string& file, const std::string& name) override {
    return changes_.Add(file, name);
  }
  std::string StageAddFolder(const std::string& folder, const std::string& under) override {
    return changes_.AddFolder(folder, under);
  }
  std::string StageReplace(const std::string& name, const std::string& file) override {
    return changes_.Replace(name, file);
  }
  std::string StageRename(const std::string& from, const std::string& to) override {
    return changes_.Rename(from, to);
  }
  std::optional<std::uint64_t> FileSize(const std::string& name) const override;

 private:
  ChangeList changes_;
};

}  // namespace tamwick

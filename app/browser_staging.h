// What dropping files into a browser and putting back files changed in their programs ask of the
// browser's editing: staging an add, a replace or a rename, and what an entry is now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/archive_index.h"

namespace tamwick {

class BrowserEdit;

class EditStaging {
 public:
  virtual ~EditStaging() = default;
  // Each stages one change; the reason it is refused, or empty when it is staged. Names in the
  // archive take '/' between levels; "" is the top folder.
  virtual std::string StageAdd(const std::string& file, const std::string& folder) = 0;
  virtual std::string StageAddFolder(const std::string& folder, const std::string& under) = 0;
  virtual std::string StageReplace(const std::string& name, const std::string& file) = 0;
  virtual std::string StageRename(const std::string& from, const std::string& to) = 0;
  // The size of the file called `name` as it would be saved now; empty when there is none.
  virtual std::optional<std::uint64_t> FileSize(const std::string& name) const = 0;
};

// The staging on the browser's own editing, which shows the archive as it would be saved after
// each change: what it shows is what an entry is now.
class BrowserEditStaging : public EditStaging {
 public:
  BrowserEditStaging(BrowserEdit& edit, const browser::ArchiveIndex& shown)
      : edit_(edit), shown_(shown) {}

  std::string StageAdd(const std::string& file, const std::string& folder) override;
  std::string StageAddFolder(const std::string& folder, const std::string& under) override;
  std::string StageReplace(const std::string& name, const std::string& file) override;
  std::string StageRename(const std::string& from, const std::string& to) override;
  std::optional<std::uint64_t> FileSize(const std::string& name) const override;

 private:
  BrowserEdit& edit_;
  const browser::ArchiveIndex& shown_;
};

}  // namespace tamwick

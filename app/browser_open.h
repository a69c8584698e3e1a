// The stored files a browser has opened in their programs: each unpacked into the browser's
// private drag folder, where its copy stays, writable, until the browser closes. Other parts of the
// program learn of each copy as it is opened (to watch it for changes, for one).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/archive_index.h"

namespace tamwick {

struct OpenedCopy {
  browser::EntryId entry;
  std::string storedName;  // the entry's name in the archive, as stored
  std::string copy;        // the local file it was unpacked into
};

class OpenedCopies {
 public:
  // Every copy opened so far, in the order they were opened.
  const std::vector<OpenedCopy>& Copies() const { return copies_; }
  // Runs `listener` for each copy opened from now on, once its program was asked to open it.
  void OnOpened(std::function<void(const OpenedCopy&)> listener) {
    listeners_.push_back(std::move(listener));
  }
  void Add(OpenedCopy copy) {
    copies_.push_back(std::move(copy));
    for (const auto& listener : listeners_) listener(copies_.back());
  }

 private:
  std::vector<OpenedCopy> copies_;
  std::vector<std::function<void(const OpenedCopy&)>> listeners_;
};

// The file that unpacking `storedName` into `folder` (ending with the host separator) makes.
std::string UnpackedPath(const std::string& folder, const std::string& storedName);

}  // namespace tamwick

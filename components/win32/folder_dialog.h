// TFolderDialog on the system's folder picker (IFileOpenDialog with FOS_PICKFOLDERS). It keeps
// the last confirmed folder while it lives, so every use opens where the previous one left off.
#pragma once

#include <string>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TFolderDialog : public TObject {
 public:
  // Owned by `owner`, and shown over it.
  explicit TFolderDialog(TForm* owner) : owner_(owner) {
    if (owner != nullptr) owner->Own(this);
  }

  void SetTitle(const std::string& title) { title_ = title; }
  // Runs the dialog modally; true when the user chose a folder.
  bool Execute();
  // The chosen folder, without a final separator; where the next use opens.
  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& folder) { folder_ = folder; }

 private:
  TForm* owner_;
  std::string title_;
  std::string folder_;
};

}  // namespace tamwick

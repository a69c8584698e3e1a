// TFolderDialog: asks for a folder. It keeps the last confirmed folder while it lives, so every
// use opens where the previous one left off.
//
//   if (PickFolder->Execute()) use(PickFolder->Folder());
#pragma once

#include <memory>
#include <string>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class FolderDialog;
}  // namespace native

class TFolderDialog : public TObject {
 public:
  // Owned by `owner`, and shown over it.
  explicit TFolderDialog(TForm* owner);
  ~TFolderDialog() override;

  void SetTitle(const std::string& title) { title_ = title; }
  // Runs the dialog modally; true when the user chose a folder.
  bool Execute();
  // The chosen folder, without a final separator; where the next use opens.
  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& folder) { folder_ = folder; }
  // With a key, the dialog keeps its last chosen folder in the settings under it; a later run of
  // the program starts from it while no folder is set.
  void SetRememberedAs(const std::string& key);

  // The native side, for the backends and the tests that drive its live dialog.
  native::FolderDialog& Native() const { return *native_; }

 private:
  TForm* owner_;
  std::string title_;
  std::string folder_;
  std::string rememberedAs_;
  std::unique_ptr<native::FolderDialog> native_;
};

}  // namespace tamwick

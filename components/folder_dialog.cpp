/*
 * Runs the native folder picker with the remembered folder, which changes only when a choice is
 * made; otherwise Execute returns false.
 */
#include "components/folder_dialog.h"

#include "components/native_hooks.h"

namespace tamwick {

TFolderDialog::TFolderDialog(TForm* owner) : owner_(owner), native_(native::MakeFolderDialog()) {
  if (owner != nullptr) owner->Own(this);
}

TFolderDialog::~TFolderDialog() = default;

bool TFolderDialog::Execute() {
  const std::optional<std::string> chosen = native_->Run(owner_, title_, folder_);
  if (!chosen) return false;
  folder_ = *chosen;
  return true;
}

}  // namespace tamwick

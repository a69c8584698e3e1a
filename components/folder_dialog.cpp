#include "components/folder_dialog.h"

#include "components/settings.h"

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
  if (!rememberedAs_.empty()) Settings().Write(rememberedAs_, folder_);
  return true;
}

void TFolderDialog::SetRememberedAs(const std::string& key) {
  rememberedAs_ = key;
  if (folder_.empty()) folder_ = RememberedFolder(key);
}

}  // namespace tamwick

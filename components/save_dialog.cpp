/*
 * Hands the stored settings to the native save dialog and keeps its answer.
 */
#include "components/save_dialog.h"

#include "components/native_hooks.h"

namespace tamwick {

TSaveDialog::TSaveDialog(TForm* owner) : owner_(owner), native_(native::MakeSaveDialog()) {
  if (owner != nullptr) owner->Own(this);
}

TSaveDialog::~TSaveDialog() = default;

bool TSaveDialog::Execute() {
  const std::optional<std::string> chosen =
      native_->Run(owner_, {title_, filter_, defaultExt_, fileName_});
  // An empty answer counts as a cancel, and fileName_ keeps the name offered.
  if (!chosen || chosen->empty()) return false;
  fileName_ = *chosen;
  return true;
}

}  // namespace tamwick

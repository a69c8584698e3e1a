/*
 * Runs the native open dialog with the stored settings and writes a confirmed answer back into
 * them, so the next run starts from it.
 */
#include "components/open_dialog.h"

#include "components/native_hooks.h"

namespace tamwick {

TOpenDialog::TOpenDialog(TForm* owner) : owner_(owner), native_(native::MakeOpenDialog()) {
  if (owner != nullptr) owner->Own(this);
}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  files_.Clear();
  const std::optional<native::OpenAnswer> answer =
      native_->Run(owner_, {filter_, filterIndex_, defaultExt_, fileName_, options_});
  // Returning here keeps fileName_ and filterIndex_ unchanged, and guarantees files_[0] exists
  // below.
  if (!answer || answer->files.empty()) return false;
  for (const std::string& file : answer->files) files_.Add(file);
  fileName_ = files_[0];
  if (answer->filterIndex > 0) filterIndex_ = answer->filterIndex;
  return true;
}

}  // namespace tamwick

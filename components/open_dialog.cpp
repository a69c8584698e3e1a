/*
 * Runs the open-file dialog through its native object and carries the confirmed name, folder and
 * filter choice over to the next call; a cancelled run changes only the list of files, which is
 * emptied.
 */
#include "components/open_dialog.h"

#include "components/settings.h"

#include "components/native_hooks.h"

namespace tamwick {

TOpenDialog::TOpenDialog(TForm* owner) : owner_(owner), native_(native::MakeOpenDialog()) {
  if (owner != nullptr) owner->Own(this);
}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  files_.Clear();
  // Worked on as a copy, so cancelling leaves the name set before.
  std::string name = fileName_;
  if (!rememberedAs_.empty()) name = InRememberedFolder(rememberedAs_, name);
  const std::optional<native::OpenAnswer> answer =
      native_->Run(owner_, {filter_, filterIndex_, defaultExt_, name, options_});
  if (!answer || answer->files.empty()) return false;
  for (const std::string& file : answer->files) files_.Add(file);
  fileName_ = files_[0];
  if (!rememberedAs_.empty()) RememberFolderOf(rememberedAs_, fileName_);
  if (answer->filterIndex > 0) filterIndex_ = answer->filterIndex;
  return true;
}

}  // namespace tamwick

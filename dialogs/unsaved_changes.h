// TUnsavedChangesForm: asks what becomes of an archive's unsaved changes before its browser
// closes or opens another archive: Save, Discard or Cancel.
#pragma once

#include <cstddef>
#include <string>

#include "components/controls.h"
#include "components/form.h"

namespace tamwick {

class TUnsavedChangesForm : public TForm {
 public:
  TUnsavedChangesForm();

  // mrYes (save them), mrNo (discard them) or mrCancel (also the title bar's close button and a
  // quit request: nothing happens).
  int Ask(const std::string& archive, std::size_t changes);

  TLabel* Question;
  TButton* Save;
  TButton* Discard;
  TButton* Cancel;
};

}  // namespace tamwick

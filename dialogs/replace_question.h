// TReplaceQuestionForm: asks whether a file is to take the place of an entry of the archive a
// browser shows; Yes or No.
#pragma once

#include <string>

#include "components/controls.h"
#include "components/form.h"

namespace tamwick {

class TReplaceQuestionForm : public TForm {
 public:
  TReplaceQuestionForm();

  // Shows `question` (literally, names escaped by the caller) under `caption` and waits: true
  // for Yes; No, the title bar's close button and a quit request answer false.
  bool Ask(const std::string& caption, const std::string& question);

  TLabel* Question;
  TButton* Yes;
  TButton* No;
};

}  // namespace tamwick

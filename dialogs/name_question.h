// TNameQuestionForm: asks for a name in a one-line box, offering one to change.
#pragma once

#include <optional>
#include <string>

#include "components/controls.h"
#include "components/form.h"
#include "components/views.h"

namespace tamwick {

class TNameQuestionForm : public TForm {
 public:
  TNameQuestionForm();

  // The name typed, once OK (or Enter) confirmed it; none when cancelled.
  std::optional<std::string> Ask(const std::string& caption, const std::string& prompt,
                                 const std::string& offered);

  TLabel* Prompt;
  TEdit* NameBox;
  TButton* OK;
  TButton* Cancel;
};

}  // namespace tamwick

#include "dialogs/name_question.h"

#include "components/application.h"
#include "dialogs/name_question_layout.h"

namespace tamwick {

TNameQuestionForm::TNameQuestionForm()
    : TForm(name_form::kForm, name_form::kControls),
      Prompt(Control<TLabel>("Prompt")),
      NameBox(Control<TEdit>("NameBox")),
      OK(Control<TButton>("OK")),
      Cancel(Control<TButton>("Cancel")) {}

std::optional<std::string> TNameQuestionForm::Ask(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& offered) {
  if (Application != nullptr && Application->Terminated()) return std::nullopt;
  SetCaption(caption);
  Prompt->SetCaption(prompt);
  NameBox->SetText(offered);
  if (ShowModal() != mrOk) return std::nullopt;
  return NameBox->Text();
}

}  // namespace tamwick

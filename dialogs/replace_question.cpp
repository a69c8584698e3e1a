#include "dialogs/replace_question.h"

#include "dialogs/replace_question_layout.h"

#include "components/application.h"

namespace tamwick {

TReplaceQuestionForm::TReplaceQuestionForm()
    : TForm(replace_question_form::kForm, replace_question_form::kControls),
      Question(Control<TLabel>("Question")),
      Yes(Control<TButton>("Yes")),
      No(Control<TButton>("No")) {}

bool TReplaceQuestionForm::Ask(const std::string& caption, const std::string& question) {
  if (Application != nullptr && Application->Terminated()) return false;
  SetCaption(caption);
  Question->SetCaption(question);
  return ShowModal() == mrYes;
}

}  // namespace tamwick

/*
 * Builds the question's window from its layout tables, words the label for the given archive and
 * count, and returns the modal result of the button pressed.
 */
#include "dialogs/unsaved_changes.h"

#include "components/application.h"
#include "dialogs/unsaved_changes_layout.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"
#include "sysutils/plural.h"

namespace tamwick {

TUnsavedChangesForm::TUnsavedChangesForm()
    : TForm(unsaved_form::kForm, unsaved_form::kControls),
      Question(Control<TLabel>("Question")),
      Save(Control<TButton>("Save")),
      Discard(Control<TButton>("Discard")),
      Cancel(Control<TButton>("Cancel")) {}

int TUnsavedChangesForm::Ask(const std::string& archive, std::size_t changes) {
  // With the application already ending, no window opens and the caller is told to stop.
  if (Application != nullptr && Application->Terminated()) return mrCancel;
  // Only a count of exactly 1 takes "is"; 0 and 2 take "are".
  Question->SetCaption(Plural(changes, "change", "changes") + " to " +
                       DisplayText(ExtractFileName(archive)) + (changes == 1 ? " is" : " are") +
                       " not saved. Save before going on?");
  return ShowModal();
}

}  // namespace tamwick

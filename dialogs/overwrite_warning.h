// TOverwriteWarningForm: asks whether an existing target file is to be replaced.
#pragma once

#include <optional>
#include <string>

#include "components/controls.h"
#include "components/form.h"
#include "sysutils/catalogue.h"
#include "sysutils/datetime.h"

namespace tamwick {

// Shown in place of the date when the file's time cannot be read.
inline constexpr char kTimeUnknown[] = N_("(time unknown)");

class TOverwriteWarningForm : public TForm {
 public:
  TOverwriteWarningForm();

  // Shows the file at `path` with its last-write time and waits for the answer: mrYes,
  // mrYesToAll, mrNo, mrNoToAll or mrCancel (also for the title bar's close button and a quit
  // request). Once the application is ending the answer is mrCancel without a question. The time
  // is read here, by the path: when it cannot be read (a path longer than the system takes whole,
  // a folder on the way that may not be searched) the question is asked all the same, with
  // "(time unknown)" in its place. Only when `path` no longer names a file (it has gone, or a
  // folder took its place) is there nothing to ask about: the answer is mrYes without a question,
  // and writing then creates the file anew or fails on the folder.
  int AskOverwrite(const std::string& path);
  // The same for a file that the caller found at `path` with the last-write time `written`
  // (empty when the system would not give it): the question is always asked.
  int AskOverwrite(const std::string& path, std::optional<FileTime> written);

  TButton* Yes;
  TButton* YesToAll;
  TButton* No;
  TButton* NoToAll;
  TButton* Cancel;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Filename;
  TLabel* Filedatetime;
};

extern TOverwriteWarningForm* OverwriteWarningForm;

}  // namespace tamwick

// TProgressForm: the modeless window on screen while one archive is unpacked. It shows a status
// line, the share of the archive's entries done, and Stop, which asks for the archive in hand to
// end after the file being written. The extraction drives every change; the window itself only
// keeps the stop flag.
#pragma once

#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"

namespace tamwick {

class TProgressForm : public TForm {
 public:
  TProgressForm();

  TPanel* Panel1;
  TCGauge* ProgressBar;
  TLabel* Extracting;
  TButton* StopButton;
  // Set by Stop; the extraction clears it when an archive begins and reads it after each file.
  bool StopRequested = false;

  void StopButtonClick(TObject* Sender);
};

extern TProgressForm* ProgressForm;

}  // namespace tamwick

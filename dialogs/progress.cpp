#include "dialogs/progress.h"

#include "dialogs/progress_layout.h"

namespace tamwick {

TProgressForm* ProgressForm = nullptr;

namespace {

using progress_form::kControls;
using progress_form::kForm;

}  // namespace

TProgressForm::TProgressForm()
    : TForm(kForm, kControls),
      Panel1(Control<TPanel>("Panel1")),
      ProgressBar(Control<TCGauge>("ProgressBar")),
      Extracting(Control<TLabel>("Extracting")),
      StopButton(Control<TButton>("StopButton")) {
  // Navy on white, unless the desktop's theme is dark: then the theme's own highlight on its
  // base, so the bar does not glare.
  const bool dark = SystemColor(clBtnFace).Lightness() < 128;
  ProgressBar->SetForeColor(dark ? SystemColor(clHighlight) : clNavy);
  ProgressBar->SetBackColor(dark ? SystemColor(clWindow) : clWhite);
  ProgressBar->SetShowText(true);
  // The handler holds a plain pointer to this form, so it must not be called after the form is
  // destroyed.
  StopButton->OnClick = [this](TObject* sender) { StopButtonClick(sender); };
}

void TProgressForm::StopButtonClick(TObject*) {
  // Pressing again changes nothing, and the flag stays set until other code clears it.
  StopRequested = true;
}

}  // namespace tamwick

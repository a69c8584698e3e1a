// A box with a caption that is ticked or not (TCheckBox): a click, or Space while it has the
// focus, turns it over.
#pragma once

#include <memory>
#include <string>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TCheckBox : public TControl {
 public:
  const std::string& Caption() const { return caption_; }
  bool Checked() const { return checked_; }
  // Ticks or clears it from code; OnClick does not run.
  void SetChecked(bool checked);
  // The user turned it over.
  TNotifyEvent OnClick;

  bool TabStop() const override { return true; }

  // For the backends: the user turned it over to `checked`.
  void Toggled(bool checked);

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;
  void Load(const TControlRow& row) override;

 private:
  std::string caption_;
  bool checked_ = false;
};

}  // namespace tamwick

#include "components/check_box.h"

#include "components/application.h"
#include "components/native_hooks.h"

namespace tamwick {

std::unique_ptr<native::Control> TCheckBox::MakeNative(const TControlRow& row) {
  return native::MakeCheckBox(*this, row);
}

void TCheckBox::Load(const TControlRow& row) {
  caption_ = row.Caption;
}

void TCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  static_cast<native::CheckBox&>(Native()).SetChecked(checked);
}

void TCheckBox::Toggled(bool checked) {
  checked_ = checked;
  if (!OnClick) return;
  const TNotifyEvent handler = OnClick;
  HandleEvent([this, &handler] { handler(this); });
}

}  // namespace tamwick

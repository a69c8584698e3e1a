/*
 * Runs a native menu over the caller's items and turns its answer into one handler call and an
 * index.
 */
#include "components/popup_menu.h"

#include "components/application.h"
#include "components/native_hooks.h"

namespace tamwick {

TPopupMenu::TPopupMenu(TForm* owner) : owner_(owner), native_(native::MakePopupMenu()) {}

// Defined here because the header only forward-declares native::PopupMenu, which unique_ptr must
// see complete to delete.
TPopupMenu::~TPopupMenu() = default;

int TPopupMenu::Popup(int x, int y) {
  if (Items.empty()) return -1;
  const int chosen = native_->Run(owner_, Items, x, y);
  if (chosen < 0 || chosen >= int(Items.size())) return -1;
  // A copy: the handler may fill the list anew.
  const TMenuItem item = Items[chosen];
  if (item.Separator || !item.Enabled) return -1;
  if (item.OnClick) HandleEvent([this, &item] { item.OnClick(this); });
  // Counts in the list as shown, even if the handler has since refilled Items.
  return chosen;
}

}  // namespace tamwick

// A menu that opens where the user asks for one (a right click, the menu key, Shift+F10) and
// offers what can be done with what is under it. Texts are UTF-8; the items are a plain list the
// owner fills, so that a window can gather its menu from several of its parts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/types.h"

namespace tamwick {

class TForm;

namespace native {
class PopupMenu;
}  // namespace native

struct TMenuItem {
  std::string Caption = {};   // shown literally (no mnemonic is taken from it)
  std::string ShortCut = {};  // the key that does the same, shown at the right ("Enter", "Ctrl+C")
  bool Enabled = true;
  bool Separator = false;  // a line between groups: nothing else of the item counts
  TNotifyEvent OnClick = {};

  static TMenuItem Line() { return {.Separator = true}; }
};

class TPopupMenu : public TObject {
 public:
  explicit TPopupMenu(TForm* owner);
  ~TPopupMenu() override;

  std::vector<TMenuItem> Items;

  // Shows the items with the menu's top left corner at `x`, `y` on the screen (moved where the
  // screen has no room for it) and waits until one is chosen or the menu is dismissed; then runs
  // the chosen item's OnClick. The index of the item chosen, or -1.
  int Popup(int x, int y);

 private:
  TForm* owner_;
  std::unique_ptr<native::PopupMenu> native_;
};

}  // namespace tamwick

#include "components/popup_menu.h"
#include "components/native_hooks.h"
#include "components/win32/native.h"

namespace tamwick::win32 {
namespace {

// Item i has the command i + 1: TrackPopupMenuEx answers 0 when nothing was chosen.
class PopupMenu : public native::PopupMenu {
 public:
  int Run(TForm* owner, const std::vector<TMenuItem>& items, int x, int y) override {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return -1;
    for (int i = 0; i < int(items.size()); ++i) {
      const TMenuItem& item = items[i];
      if (item.Separator) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::wstring caption;
      for (const wchar_t c : WideFromUtf8(item.Caption)) {
        caption += c;
        if (c == L'&') caption += L'&';
      }
      if (!item.ShortCut.empty()) caption += L'\t' + WideFromUtf8(item.ShortCut);
      AppendMenuW(menu, MF_STRING | (item.Enabled ? MF_ENABLED : MF_GRAYED), UINT_PTR(i + 1),
                  caption.c_str());
    }
    // The menu needs a window of the thread in the foreground to close when the user clicks
    // elsewhere.
    HWND window = owner != nullptr ? HandleOf(*owner) : GetActiveWindow();
    if (window != nullptr) SetForegroundWindow(window);
    const BOOL chosen = TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, x, y,
        window, nullptr);
    DestroyMenu(menu);
    if (window != nullptr) PostMessageW(window, WM_NULL, 0, 0);
    return chosen > 0 ? int(chosen) - 1 : -1;
  }
};

}  // namespace
}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<PopupMenu> MakePopupMenu() {
  return std::make_unique<win32::PopupMenu>();
}

}  // namespace tamwick::native

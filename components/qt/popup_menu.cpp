/*
 * Shows the given items as a modal Qt menu at a screen point and returns the index of the chosen
 * one, so the caller has its answer from one blocking call.
 */
#include <QAction>
#include <QMenu>
#include <QPoint>

#include "components/native_hooks.h"
#include "components/popup_menu.h"
#include "components/qt/widget.h"
#include "components/qt/widgets.h"

namespace tamwick::qt {
namespace {

// The item's index rides on its action; a caption with '&' stays as it is written.
class PopupMenu : public native::PopupMenu {
 public:
  int Run(TForm* owner, const std::vector<TMenuItem>& items, int x, int y) override {
    QMenu menu(owner != nullptr ? WidgetOf(*owner) : nullptr);
    menu.setObjectName(QStringLiteral("TamwickPopupMenu"));
    for (int i = 0; i < int(items.size()); ++i) {
      const TMenuItem& item = items[i];
      if (item.Separator) {
        menu.addSeparator();
        continue;
      }
      QString caption = Text(item.Caption).replace(u'&', QStringLiteral("&&"));
      // Qt sets the text after a tab in the menu's shortcut column; it binds no key.
      if (!item.ShortCut.empty()) caption += u'\t' + Text(item.ShortCut);
      QAction* action = menu.addAction(caption);
      action->setEnabled(item.Enabled);
      // Separators count in i: with Open, a separator and Close, choosing Close returns 2.
      action->setData(i);
    }
    const QAction* chosen = menu.exec(QPoint(x, y));
    // Null when the menu was dismissed without a choice.
    return chosen != nullptr ? chosen->data().toInt() : -1;
  }
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<PopupMenu> MakePopupMenu() {
  return std::make_unique<qt::PopupMenu>();
}

}  // namespace tamwick::native

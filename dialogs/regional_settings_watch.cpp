#include "dialogs/regional_settings_watch.h"

#include <QCoreApplication>
#include <QEvent>

#include "sysutils/datetime.h"

namespace tamwick {

RegionalSettingsWatch::RegionalSettingsWatch(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool RegionalSettingsWatch::eventFilter(QObject* watched, QEvent* event) {
  // Qt hands the change to every window as well; the application's own event is enough.
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
    RereadRegionalSettings();
  return false;
}

}  // namespace tamwick

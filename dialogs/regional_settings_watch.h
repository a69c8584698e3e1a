// Reads the regional date and time settings again whenever Qt announces that the system's locale
// has changed, so that the next date-time text uses the new forms.
#pragma once

#include <QObject>

namespace tamwick {

class RegionalSettingsWatch : public QObject {
  Q_OBJECT

 public:
  // Watches the application object while it lives; the watch ends with `parent`.
  explicit RegionalSettingsWatch(QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tamwick

#include <QCoreApplication>
#include <QStandardPaths>

#include "components/native_hooks.h"

std::string tamwick::native::ProgramFolder() {
  if (QCoreApplication::instance() == nullptr) return {};
  return QCoreApplication::applicationDirPath().toStdString();
}

// $XDG_CONFIG_HOME/tamwick, else ~/.config/tamwick.
std::string tamwick::native::UserSettingsFolder() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          QStringLiteral("/tamwick"))
      .toStdString();
}

// The desktops of Linux share no one call for their recent documents; the program's own list of
// recent archives is in its settings.
void tamwick::native::AddRecentDocument(const std::string&) {}

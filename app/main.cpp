// Tamwick: unpacks TGCK game archives (.rwd) into folders named after them.

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <exception>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"

using tamwick::Application;

int main() {
#ifdef SIGXFSZ
  // A file-size limit makes the write fail, and the log name the file, instead of killing the
  // program part way through a batch.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  tamwick::TApplication application;
  try {
    Application->Initialize();
    // The icon of packaging/, compiled in. Wayland compositors ignore window icons and take the
    // one of the desktop entry that the desktop file name points them to.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/org.example.Tamwick.png")));
    QApplication::setDesktopFileName(QStringLiteral("org.example.Tamwick"));
    Application->CreateForm(tamwick::TamwickMainForm);  // the first form: the main window
    Application->CreateForm(tamwick::ProgressForm);
    Application->CreateForm(tamwick::OverwriteWarningForm);
    Application->Run();
  } catch (const std::exception& e) {
    Application->ShowException(e.what());
  } catch (...) {
    Application->ShowException("");
  }
  return 0;
}

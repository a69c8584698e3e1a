// The desktop program's own windows unpacking one archive without a screen, for bench/run: the
// main window's Extract is clicked, the file dialog is answered with the archive as a user would
// pick it, and the program ends once the batch is done. Everything else is the program as it
// ships: the same forms, the same extraction host, the progress window shown and painted.
//
//   tamwick-gui-bench --extract-and-quit ARCHIVE     unpacks ARCHIVE beside itself
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"

namespace {

constexpr char kUsage[] =
    "usage: tamwick-gui-bench --extract-and-quit ARCHIVE\n"
    "Unpacks ARCHIVE through the desktop program's windows, headless, and quits.\n";

// Picks `archive` in the file dialog once it is up.
void AnswerFileDialog(const QString& archive) {
  QFileDialog* dialog = tamwick::TamwickMainForm->SelectFiles->Dialog();
  if (dialog == nullptr) {
    QTimer::singleShot(1, [archive] { AnswerFileDialog(archive); });
    return;
  }
  dialog->setDirectory(QFileInfo(archive).absolutePath());
  dialog->selectFile(QFileInfo(archive).fileName());
  QMetaObject::invokeMethod(dialog, "accept");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "--extract-and-quit") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString archive = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();

  tamwick::TApplication application;
  application.Initialize();
  application.CreateForm(tamwick::TamwickMainForm);
  application.CreateForm(tamwick::ProgressForm);
  application.CreateForm(tamwick::OverwriteWarningForm);

  QTimer::singleShot(0, [archive] {
    QTimer::singleShot(0, [archive] { AnswerFileDialog(archive); });
    tamwick::TamwickMainForm->Extract->Click();
    tamwick::TamwickMainForm->Close();
  });
  application.Run();
  return 0;
}

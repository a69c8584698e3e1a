// The desktop program's own windows unpacking one archive without a screen, for bench/run: the
// main window's Extract is clicked, the file dialog is answered with the archive as a user would
// pick it, and the program ends once the batch is done. Everything else is the program as it
// ships: the same forms, the same extraction host, the progress window shown and painted.
//
//   tamwick-gui-bench --extract-and-quit ARCHIVE     unpacks ARCHIVE beside itself
//   tamwick-gui-bench --browse-and-quit ARCHIVE      opens ARCHIVE in a browser window until
//                                                    its first rows are painted
//
// It prints the batch's span, "span SECONDS": from the moment the file dialog is gone to the end
// of the Extract click, so that Qt's start-up and the dialog are left out and what remains is
// the window's batch, comparable with the CLI's extraction. Browsing prints "open SECONDS": from
// the click that opens the browser to its first painting, rows and all.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"

namespace {

constexpr char kUsage[] =
    "usage: tamwick-gui-bench --extract-and-quit ARCHIVE\n"
    "Unpacks ARCHIVE through the desktop program's windows, headless, and quits.\n"
    "Prints \"span SECONDS\": from the file dialog's end to the end of the batch.\n"
    "   or: tamwick-gui-bench --browse-and-quit ARCHIVE\n"
    "Opens ARCHIVE in a browser window, headless, until its first rows are painted, and quits.\n"
    "Prints \"open SECONDS\".\n";

using Clock = std::chrono::steady_clock;

// When the file dialog was last seen: closed, and then destroyed, which is when Execute returns
// with the selection. Its closing stands in should a later dialog outlive the batch.
std::optional<Clock::time_point> dialogClosed;
std::optional<Clock::time_point> dialogDestroyed;

// Picks `archive` in the file dialog once it is up.
void AnswerFileDialog(const QString& archive) {
  QFileDialog* dialog = tamwick::qt::LiveDialog(*tamwick::TamwickMainForm->SelectFiles);
  if (dialog == nullptr) {
    QTimer::singleShot(1, [archive] { AnswerFileDialog(archive); });
    return;
  }
  QObject::connect(dialog, &QDialog::finished, [] { dialogClosed = Clock::now(); });
  QObject::connect(dialog, &QObject::destroyed, [] { dialogDestroyed = Clock::now(); });
  dialog->setDirectory(QFileInfo(archive).absolutePath());
  dialog->selectFile(QFileInfo(archive).fileName());
  QMetaObject::invokeMethod(dialog, "accept");
}

// Opens the browser as Browse... does once the archive is picked, and paints it on the screen.
bool BrowseAndQuit(const std::string& archive) {
  const Clock::time_point start = Clock::now();
  tamwick::TBrowserForm* browser = tamwick::TamwickMainForm->OpenBrowser(archive);
  if (browser == nullptr) return false;
  browser->WaitUntilOnScreen(10000);
  browser->Repaint();
  std::printf("open %.6f\n", std::chrono::duration<double>(Clock::now() - start).count());
  std::printf("rows %d\n", browser->Entries->ItemCount());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool browse = argc == 3 && std::strcmp(argv[1], "--browse-and-quit") == 0;
  if (argc != 3 || (!browse && std::strcmp(argv[1], "--extract-and-quit") != 0)) {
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

  bool measured = false;
  if (browse) {
    QTimer::singleShot(0, [archive, &measured] {
      measured = BrowseAndQuit(archive.toStdString());
      tamwick::TamwickMainForm->Close();
    });
    application.Run();
    return measured ? 0 : 1;
  }
  QTimer::singleShot(0, [archive, &measured] {
    QTimer::singleShot(0, [archive] { AnswerFileDialog(archive); });
    tamwick::TamwickMainForm->Extract->Click();
    const Clock::time_point batchEnd = Clock::now();
    const std::optional<Clock::time_point> batchStart =
        dialogDestroyed ? dialogDestroyed : dialogClosed;
    if (batchStart) {
      std::printf("span %.6f\n", std::chrono::duration<double>(batchEnd - *batchStart).count());
      std::fflush(stdout);
      measured = true;
    }
    tamwick::TamwickMainForm->Close();
  });
  application.Run();
  if (!measured) {
    std::fputs("tamwick-gui-bench: the file dialog was never answered\n", stderr);
    return 1;
  }
  return 0;
}

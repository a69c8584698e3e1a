// Answers the modal windows that come up while a test drives the program, as a user would. A
// timer looks at the active modal window every 5 ms and answers it:
//  - a file dialog with the next of `fileDialogs` (ChooseFiles, ChooseFolder, Cancel or the
//    test's own);
//  - a message box by noting it in `boxes` and pressing OK;
//  - the overwrite question with the next of `questions`; an answer that leaves the question open
//    is followed by the next one. Each showing of a watched question notes its path in `asked`;
//  - anything else, and a dialog or question with no answer left, fails the test and is closed.
// Also the small helpers the window tests share.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/overwrite_warning.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {

using qt::WidgetOf;

using Lines = std::vector<std::string>;
using Tree = std::vector<std::pair<std::string, std::string>>;  // (path, content) rows, as TreeOf

// An archive of two files, one in a folder, with contents tagged "<tag>1" and "<tag>2"; and the
// tree it unpacks into.
ArchivePlan Simple(const std::string& tag);
Tree SimpleTree(const std::string& tag);

// The lines of the main window's log.
Lines LogOf(const TTamwickMainForm& form);

// A mouse click as the window system delivers it: to the window, at the control's place.
void Click(const QWidget* control);

// Runs the program's event loop until it ends; fails (and ends it) after a generous wait.
void RunUntilTheProgramEnds(TApplication& application);

using FileDialogAnswer = std::function<void(QFileDialog*)>;

// Types `names` (files in `folder`) into the dialog's name box and presses Open; `afterwards` runs
// once the dialog has taken the selection, before the program goes on with it.
FileDialogAnswer ChooseFiles(const std::string& folder, const Lines& names,
                             std::function<void()> afterwards = {});
// For a dialog that asks for a folder: goes into `folder` and takes it.
FileDialogAnswer ChooseFolder(const std::string& folder);
FileDialogAnswer Cancel();

using QuestionAnswer = std::function<void(TOverwriteWarningForm&)>;

struct SeenBox {
  std::string title;
  std::string text;
  QMessageBox::Icon icon;
  std::string lastLogLine;  // what the main window's log ended with when the box came up
  bool progressShown;       // whether the progress window was on screen then
};

class ModalScript : public QObject {
 public:
  ModalScript();

  // Notes the path of every showing of `question` in `asked`.
  void Watch(TOverwriteWarningForm& question);

  std::deque<FileDialogAnswer> fileDialogs;
  std::vector<SeenBox> boxes;
  std::deque<QuestionAnswer> questions;
  Lines asked;  // the path shown by each question, in order

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Poll();
  void Answer(TOverwriteWarningForm& question);

  QTimer timer_;
};

}  // namespace tamwick::testing

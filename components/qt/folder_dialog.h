// TFolderDialog: asks for a folder. It keeps the last confirmed folder while it lives, so every
// use opens where the previous one left off.
//
//   if (PickFolder->Execute()) use(PickFolder->Folder());
//
// Tests drive the live dialog: while Execute runs, Dialog() is the QFileDialog on screen.
#pragma once

#include <QObject>
#include <string>

#include "components/types.h"

class QFileDialog;
class QWidget;

namespace tamwick {

class TFolderDialog : public QObject, public TObject {
  Q_OBJECT

 public:
  explicit TFolderDialog(QWidget* owner);  // owned by, and centred over, `owner`'s window

  void SetTitle(const std::string& title) { title_ = title; }
  // Runs the dialog modally; true when the user chose a folder.
  bool Execute();
  // The chosen folder, without a final separator; where the next use opens.
  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& folder) { folder_ = folder; }

  QFileDialog* Dialog() const { return dialog_; }

 private:
  QWidget* owner_;
  std::string title_;
  std::string folder_;
  QFileDialog* dialog_ = nullptr;
};

}  // namespace tamwick

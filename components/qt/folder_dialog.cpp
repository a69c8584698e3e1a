#include "components/folder_dialog.h"

#include <QDir>
#include <QFileDialog>

#include "components/open_dialog.h"

namespace tamwick {

TFolderDialog::TFolderDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TFolderDialog::Execute() {
  QFileDialog dialog(owner_ != nullptr ? owner_->window() : nullptr,
                     QString::fromStdString(title_));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!folder_.empty()) dialog.setDirectory(QString::fromStdString(folder_));
  ShowDetails(dialog);

  dialog_ = &dialog;
  const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  dialog_ = nullptr;
  if (!confirmed) return false;
  folder_ = QDir::cleanPath(dialog.selectedFiles().front()).toStdString();
  return true;
}

}  // namespace tamwick

/*
 * Asks for a folder with a modal Qt dialog that lives on the stack of one Run call and can be
 * reached from outside only while that call is executing it.
 */
#include <QDir>
#include <QFileDialog>

#include "components/folder_dialog.h"
#include "components/qt/widget.h"
#include "components/qt/widgets.h"

namespace tamwick::qt {
namespace {

class FolderDialog : public native::FolderDialog {
 public:
  std::optional<std::string> Run(TForm* owner, const std::string& title,
                                 const std::string& folder) override {
    QFileDialog dialog(owner != nullptr ? WidgetOf(owner)->window() : nullptr, Text(title));
    // Qt draws the dialog itself, so its widgets are the ones on screen.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!folder.empty()) dialog.setDirectory(Text(folder));
    ShowDetails(dialog);

    // exec() runs a nested event loop, from which LiveDialog can be called.
    live_ = &dialog;
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    live_ = nullptr;
    if (!confirmed) return std::nullopt;
    // Drops a trailing separator: "/a/b/" becomes "/a/b", while the root stays "/".
    return QDir::cleanPath(dialog.selectedFiles().front()).toStdString();
  }

  QFileDialog* live_ = nullptr;  // the dialog of the running Run
};

}  // namespace

// Null unless Run is executing its dialog.
QFileDialog* LiveDialog(const TFolderDialog& dialog) {
  return static_cast<const FolderDialog&>(dialog.Native()).live_;
}

}  // namespace tamwick::qt

std::unique_ptr<tamwick::native::FolderDialog> tamwick::native::MakeFolderDialog() {
  return std::make_unique<qt::FolderDialog>();
}

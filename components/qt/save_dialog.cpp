/*
 * Runs a modal Qt dialog, built afresh for each call, and returns the path to save to, or nothing
 * on cancel; LiveDialog reaches the dialog while it is open.
 */
#include <QFileDialog>
#include <QFileInfo>

#include "components/qt/widget.h"
#include "components/qt/widgets.h"
#include "components/save_dialog.h"

namespace tamwick::qt {
namespace {

class SaveDialog : public native::SaveDialog {
 public:
  std::optional<std::string> Run(TForm* owner, const native::SaveFileRequest& request) override {
    QFileDialog dialog(owner != nullptr ? WidgetOf(owner)->window() : nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.title.empty()) dialog.setWindowTitle(Text(request.title));
    const QStringList nameFilters = NameFilters(request.filter);
    if (!nameFilters.isEmpty()) dialog.setNameFilters(nameFilters);
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Text(request.defaultExt));
    const QString name = Text(request.fileName);
    if (!name.isEmpty()) {
      // An absolute name such as /a/b.zip opens in /a with b.zip filled in; of a relative name
      // just the last part is used, and the folder stays the dialog's default.
      if (QFileInfo(name).isAbsolute()) dialog.setDirectory(QFileInfo(name).absolutePath());
      dialog.selectFile(QFileInfo(name).fileName());
    }
    ShowDetails(dialog);
    // The dialog lives on this stack frame, so the pointer is cleared as soon as exec returns.
    live_ = &dialog;
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    live_ = nullptr;
    if (!confirmed || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  }

  QFileDialog* live_ = nullptr;  // the dialog of the running Run
};

}  // namespace

// Null unless Run is inside exec. The cast is unchecked and needs a native object made by
// MakeSaveDialog.
QFileDialog* LiveDialog(const TSaveDialog& dialog) {
  return static_cast<const SaveDialog&>(dialog.Native()).live_;
}

}  // namespace tamwick::qt

std::unique_ptr<tamwick::native::SaveDialog> tamwick::native::MakeSaveDialog() {
  return std::make_unique<qt::SaveDialog>();
}

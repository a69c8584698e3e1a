// TOpenDialog: the open-file dialog. It keeps its settings and its last result while it lives,
// so every use opens where the previous confirmed one left off.
//
//   SelectFiles->SetFilter("TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*");
//   SelectFiles->SetDefaultExt("rwd");
//   SelectFiles->SetFileName("*.rwd");
//   SelectFiles->SetOptions(ofHideReadOnly | ofAllowMultiSelect | ofFileMustExist | ...);
//   if (SelectFiles->Execute())
//     for (int i = 0; i < SelectFiles->Files().Count(); ++i) use(SelectFiles->Files()[i]);
//
// On Qt the read-only check box is never shown and the dialog can always be resized, whatever
// ofHideReadOnly and ofEnableSizing say.
#pragma once

#include <memory>
#include <string>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class OpenDialog;
}  // namespace native

class TOpenDialog : public TObject {
 public:
  // Owned by `owner`, and shown over it.
  explicit TOpenDialog(TForm* owner);
  ~TOpenDialog() override;

  // "caption|patterns|caption|patterns...", patterns separated by ';'. The caption is shown as
  // written; "*.*" matches every name, also one without a dot.
  std::string Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  // 1-based choice in Filter; after a confirmed selection, the choice the user made.
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int index) { filterIndex_ = index; }
  // Appended (after a dot) to a typed name that has no extension.
  std::string DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
  // The name in the file-name box when the dialog opens; a full path also chooses the folder.
  // After a confirmed selection, the full path of the first selected file.
  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions options) { options_ = options; }
  // With a key, the dialog keeps the folder of its last confirmed selection in the settings under
  // it, and opens there in later runs of the program while FileName names no folder.
  void SetRememberedAs(const std::string& key) { rememberedAs_ = key; }

  // Runs the dialog modally. Files is emptied first, also when the user then cancels. True when
  // the user confirmed a selection.
  bool Execute();

  // Full paths of the confirmed selection, in the dialog's order.
  const TStrings& Files() const { return files_; }

  // The native side, for the backends and the tests that drive its live dialog.
  native::OpenDialog& Native() const { return *native_; }

 private:
  TForm* owner_;
  std::string filter_;
  int filterIndex_ = 1;
  std::string defaultExt_;
  std::string fileName_;
  TOpenOptions options_ = ofHideReadOnly | ofEnableSizing;
  std::string rememberedAs_;
  TFileList files_;
  std::unique_ptr<native::OpenDialog> native_;
};

}  // namespace tamwick

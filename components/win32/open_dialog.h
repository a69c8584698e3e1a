// TOpenDialog on the common file dialog (GetOpenFileNameW). It keeps its settings and its last
// result while it lives, so every use opens where the previous confirmed one left off.
#pragma once

#include <string>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TOpenDialog : public TObject {
 public:
  // Owned by `owner`, and shown over it.
  explicit TOpenDialog(TForm* owner) : owner_(owner) {
    if (owner != nullptr) owner->Own(this);
  }

  // "caption|patterns|caption|patterns...", patterns separated by ';'.
  std::string Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  // 1-based choice in Filter; after a confirmed selection, the choice the user made.
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int index) { filterIndex_ = index; }
  std::string DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
  // The name in the file-name box when the dialog opens; a full path also chooses the folder.
  // After a confirmed selection, the full path of the first selected file.
  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions options) { options_ = options; }

  // Runs the dialog modally. Files is emptied first, also when the user then cancels. True when
  // the user confirmed a selection.
  bool Execute();
  const TStrings& Files() const { return files_; }

 private:
  TForm* owner_;
  std::string filter_;
  int filterIndex_ = 1;
  std::string defaultExt_;
  std::string fileName_;
  TOpenOptions options_ = ofHideReadOnly | ofEnableSizing;
  TFileList files_;
};

}  // namespace tamwick

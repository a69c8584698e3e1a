// TSaveDialog: the save-file dialog, for the name of a file to be written. It keeps its settings
// and its last answer while it lives.
//
//   SaveArchive->SetFilter("TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*");
//   SaveArchive->SetDefaultExt("rwd");
//   SaveArchive->SetFileName("/games/k2/Data-new.rwd");
//   if (SaveArchive->Execute()) write(SaveArchive->FileName());
//
// A name that exists is confirmed with the user before the dialog closes.
#pragma once

#include <memory>
#include <string>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class SaveDialog;
}  // namespace native

class TSaveDialog : public TObject {
 public:
  // Owned by `owner`, and shown over it.
  explicit TSaveDialog(TForm* owner);
  ~TSaveDialog() override;

  std::string Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  // As TOpenDialog's.
  std::string Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  std::string DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
  // The name offered when the dialog opens (a full path also chooses the folder); after a
  // confirmed answer, the full path chosen.
  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

  // Runs the dialog modally; true when the user confirmed a name.
  bool Execute();

  native::SaveDialog& Native() const { return *native_; }

 private:
  TForm* owner_;
  std::string title_;
  std::string filter_;
  std::string defaultExt_;
  std::string fileName_;
  std::unique_ptr<native::SaveDialog> native_;
};

}  // namespace tamwick

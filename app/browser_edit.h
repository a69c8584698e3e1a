// Changing an archive from its browser: files added, replaced, deleted and renamed, new folders,
// each staged on the engine's change list and shown at once as the archive would be saved (a
// mark and a colour on each changed row, the count of changes not saved), with undo and redo,
// and saved in place or as a new archive through the program's jobs (the progress window and
// its Stop). Leaving an archive with changes not saved asks first.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/repack/change_list.h"
#include "browser/archive_index.h"
#include "components/controls.h"
#include "components/folder_dialog.h"
#include "components/open_dialog.h"
#include "components/save_dialog.h"
#include "components/types.h"

namespace tamwick {

class ProgramJobs;
class TBrowserForm;
class TNameQuestionForm;
class TUnsavedChangesForm;

class BrowserEdit {
 public:
  BrowserEdit(TBrowserForm& browser, ProgramJobs& jobs);
  ~BrowserEdit();
  BrowserEdit(const BrowserEdit&) = delete;
  BrowserEdit& operator=(const BrowserEdit&) = delete;

  // The browser shows another archive: nothing is staged on it yet.
  void Opened(const std::string& archive);

  // Each stages one change and shows the archive as it would be saved; the reason it was
  // refused, or empty. The reason is told in the status line too. Names in the archive take '/'
  // between levels; "" is the top folder.
  std::string AddFiles(const std::vector<std::string>& files, const std::string& folder);
  std::string AddFolder(const std::string& folder, const std::string& under);
  std::string Replace(std::string_view name, const std::string& file);
  std::string Delete(const std::vector<std::string>& names);
  std::string Rename(std::string_view from, std::string_view to);
  std::string NewFolder(std::string_view name);
  bool Undo();
  bool Redo();

  // Saves in place, or as `chosen` (an existing file is replaced): true when written. The saved
  // archive is shown afterwards; what went wrong is told in the status line.
  bool Save(const std::string& chosen = {});

  bool HasUnsavedChanges() const;
  std::size_t Unsaved() const;
  // With changes not saved, asks whether to save them first: false when the user cancelled (or
  // the save failed), and the archive is to stay as it is shown.
  bool MayLeave();

  // The colour and the mark of a row of the list, by the change staged on it.
  std::optional<TColor> RowColor(browser::Row row) const;
  std::string Mark(browser::Row row) const;

  TButton* AddFilesButton;
  TButton* AddFolderButton;
  TButton* NewFolderButton;
  TButton* DeleteButton;
  TButton* RenameButton;
  TButton* ReplaceButton;
  TButton* UndoButton;
  TButton* RedoButton;
  TButton* SaveButton;
  TButton* SaveAsButton;
  TLabel* UnsavedNote;
  TOpenDialog* SelectFiles;
  TFolderDialog* SelectFolder;
  TOpenDialog* SelectReplacement;
  TSaveDialog* SaveArchive;

 private:
  void AddFilesClick();
  void AddFolderClick();
  void NewFolderClick();
  void DeleteClick();
  void RenameClick();
  void ReplaceClick();
  void SaveAsClick();
  std::string Staged(std::string problem);
  std::string EnsureOpen();
  std::string ShownFolderKey() const;
  std::vector<std::string> SelectedNames() const;
  std::string NameOf(browser::Row row) const;
  void Show();
  void ShowButtons();
  std::optional<std::string> AskName(const std::string& caption, const std::string& prompt,
                                     const std::string& offered);

  TBrowserForm& browser_;
  ProgramJobs& jobs_;
  ChangeList changes_;
  bool opened_ = false;     // changes_ holds the browser's archive
  bool saving_ = false;     // a save is writing
  bool toldZeros_ = false;  // added entries' zero words were told once
  std::unique_ptr<TNameQuestionForm> nameQuestion_;
  std::unique_ptr<TUnsavedChangesForm> unsavedQuestion_;
};

// The layout rows of the browser with its editing rows after them.
std::vector<TControlRow> WithEditRows(std::span<const TControlRow> browserRows);

}  // namespace tamwick

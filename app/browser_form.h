// The archive browser: one archive's folders beside the entries of the folder picked (or every
// entry a filter matches), a preview of the file picked, and the actions on them: extract the
// selected entries or all, drag them out, test the archive, repack it from a changed folder.
// Extractions and repacks run as the program's jobs (the main window's progress window, overwrite
// question and log); each browser is a modeless window of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser_location.h"
#include "app/program_jobs.h"
#include "browser/archive_index.h"
#include "browser/drag_folder.h"
#include "browser/entry_preview.h"
#include "components/background_task.h"
#include "components/controls.h"
#include "components/folder_dialog.h"
#include "components/form.h"
#include "components/splitter.h"
#include "components/views.h"

namespace tamwick {

// The columns of the entry list.
enum BrowserColumn { kNameColumn, kSizeColumn, kTypeColumn, kOffsetColumn };

class TBrowserForm : public TForm {
 public:
  explicit TBrowserForm(ProgramJobs& jobs);
  ~TBrowserForm() override;

  // Reads the archive's directory and shows its top folder; false, with the reason in
  // `problem`, when the archive cannot be read.
  bool Open(const std::string& archive, std::string& problem);
  const std::string& ArchivePath() const { return index_.path(); }
  const browser::ArchiveIndex& Index() const { return index_; }

  TEdit* Filter;
  TTreeView* Folders;
  TListView* Entries;
  TLabel* PreviewNote;
  TMemo* Preview;
  TImage* Picture;
  TButton* More;
  TButton* ExtractSelected;
  TButton* ExtractAll;
  TButton* Test;
  TButton* Repack;
  TLabel* Status;
  TEdit* Location;
  TButton* Back;
  TButton* Forward;
  TButton* Up;
  TSplitter* FoldersBar;
  TSplitter* PreviewBar;
  TFolderDialog* SelectFolder;

  void ExtractSelectedClick(TObject* Sender);
  void ExtractAllClick(TObject* Sender);
  void TestClick(TObject* Sender);
  void RepackClick(TObject* Sender);
  void MoreClick(TObject* Sender);

  // The extract and repack buttons follow whether a job runs anywhere in the program.
  void SetJobsEnabled(bool enabled);

  // The rows the list shows now; the folder whose rows they are (when no filter is in force).
  const std::vector<browser::Row>& Rows() const { return rows_; }
  browser::FolderId ShownFolder() const { return folder_; }
  // Shows `folder`'s rows, selecting its node in the tree; the filter is cleared.
  void OpenFolder(browser::FolderId folder);
  // Shows the entries `text` matches now, as the filter box does once typing pauses.
  void ApplyFilter();
  // The private folder dragged entries were unpacked into; empty before the first drag.
  std::string DragFolderPath() const;

 private:
  void FillFolderNode(TTreeView::Node node);
  void EnsureNode(browser::FolderId folder);
  void ShowRows(std::vector<browser::Row> rows, bool filtered);
  void SortRows();
  void ColumnClick(int column);
  std::string CellText(int item, int column) const;
  TFileIcon IconOf(int item) const;
  std::string HintOf(int item, int column) const;
  void ConnectPlaces();
  void Activate(int item);
  void GoUp();
  void FilterChanged();
  void ClearFilter();
  void SelectionChanged();
  void ShowStatus();
  void ShowPreview(browser::EntryId id);
  void DecodePicture(browser::EntryId id);
  void ShowPreviewed();
  void ShowNote(const std::string& note);
  void ClearPreview();
  void ShowHexRows(std::size_t from);
  void FitHexRows();
  void FitPanes();
  std::vector<browser::Row> SelectedRows() const;
  bool AskTarget(std::string& targetDir);
  void ExtractRows(std::unique_ptr<EntrySelection> selection);
  void ShowExtracted(const BatchResult& result, const std::string& target);
  std::vector<std::string> DragOut();

  ProgramJobs& jobs_;
  browser::ArchiveIndex index_;
  browser::Totals archiveTotals_;
  std::vector<browser::Row> rows_;
  browser::FolderId folder_ = browser::kTopFolder;
  bool filtered_ = false;       // rows_ are the filter's matches
  bool clearing_ = false;       // the filter box is being emptied by the program
  bool selectingNode_ = false;  // the tree is being told the folder shown
  bool panesFitted_ = false;    // the list has given the preview room on a narrow screen
  int sortColumn_ = -1;         // -1: as the folder gives them (subfolders, then directory order)
  bool descending_ = false;
  TTimer filterTimer_;
  std::optional<browser::EntryPreview> preview_;
  browser::EntryId previewed_ = 0;
  std::string outcome_;  // what the last extraction or test came to, for the status line
  std::unique_ptr<browser::DragFolder> dragFolder_;
  TFolderDialog* SelectChanged;  // the changed folder a repack reads
  BrowserLocation location_;
  // Last, so that it goes first: no picture decoded arrives at a form half gone.
  TBackgroundTask pictureDecoder_;
};

// The file name of a new archive repacked from `archive`: "<name>-repacked.rwd" beside it, with a
// number added when that is taken, so that no file is ever replaced.
std::string RepackedName(const std::string& archive);

}  // namespace tamwick

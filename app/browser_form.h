// The archive browser: one archive's folders beside the entries of the folder picked (or every
// entry a filter matches), a preview of the file picked, and the actions on them: extract the
// selected entries or all, drag them out, test the archive, repack it from a changed folder.
// Extractions and repacks run as the program's jobs (the main window's progress window, overwrite
// question and log); each browser is a modeless window of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/browser_drops.h"
#include "app/browser_find.h"
#include "app/browser_location.h"
#include "app/browser_open.h"
#include "app/browser_player.h"
#include "app/browser_staging.h"
#include "app/browser_watch.h"
#include "app/program_jobs.h"
#include "browser/archive_index.h"
#include "browser/drag_folder.h"
#include "browser/entry_preview.h"
#include "components/background_task.h"
#include "components/controls.h"
#include "components/folder_dialog.h"
#include "components/form.h"
#include "components/popup_menu.h"
#include "components/splitter.h"
#include "components/views.h"

namespace tamwick {

class BrowserEdit;

// The columns of the entry list.
enum BrowserColumn { kNameColumn, kSizeColumn, kTypeColumn, kOffsetColumn, kStateColumn };

class BrowserCompare;
class BrowserRecent;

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
  TButton* FindInFiles;

  void ExtractSelectedClick(TObject* Sender);
  void ExtractAllClick(TObject* Sender);
  void TestClick(TObject* Sender);
  void RepackClick(TObject* Sender);
  void MoreClick(TObject* Sender);

  // The extract and repack buttons follow whether a job runs anywhere in the program.
  void SetJobsEnabled(bool enabled);

  // The copies opened in their programs, whose saves are offered back.
  BrowserWatch& Watched() { return *watch_; }

  // The rows the list shows now; the folder whose rows they are (when no filter is in force).
  const std::vector<browser::Row>& Rows() const { return rows_; }
  browser::FolderId ShownFolder() const { return folder_; }
  // Shows `folder`'s rows, selecting its node in the tree; the filter is cleared.
  void OpenFolder(browser::FolderId folder);
  // Shows the entries `text` matches now, as the filter box does once typing pauses.
  void ApplyFilter();
  // The private folder dragged entries were unpacked into; empty before the first drag.
  std::string DragFolderPath() const;
  // The rows of the folder shown, or of the filter in force, shown again.
  void ShowRowsAgain();
  BrowserCompare& Compare() { return *compare_; }

  // ---- The menu of rows and nodes (app/browser_menu.cpp)
  // What a menu is asked for on: the rows selected, a node's folder, or the list's empty part.
  struct MenuTarget {
    enum Kind { kRows, kNode, kEmptyList } kind;
    std::vector<browser::Row> rows;
  };
  // A group of items that a part of the browser adds to every menu it fits (a line goes between
  // groups); AddMenuGroup puts it after those there are.
  using MenuGroup = std::function<void(const MenuTarget& target, std::vector<TMenuItem>& items)>;
  void AddMenuGroup(MenuGroup group) { menuGroups_.push_back(std::move(group)); }
  TPopupMenu* Menu;

  // ---- Opening stored files in their programs (app/browser_open.cpp)
  // Unpacks entry `id` into the drag folder and opens the copy in the desktop's program for its
  // type, or (`choose`) in the one the user picks; the status line tells how it went.
  void OpenInProgram(browser::EntryId id, bool choose);
  OpenedCopies& Opened() { return opened_; }
  // The properties of a row (an entry or a folder) in a window of their own, modal.
  void ShowProperties(browser::Row row);
  // Find in files, below the tree and the list.
  BrowserFind& Find() { return find_; }
  // The player shown in the preview for a sound.
  BrowserPlayer& Player() { return player_; }
  // The window was closed: its search and its sound end.
  void Closed();

  // Changing the archive (app/browser_edit.*): whether changes are staged and not saved, and
  // the staging and saving of them.
  bool HasUnsavedChanges() const;
  BrowserEdit& Editing() { return *edit_; }
  std::vector<browser::Row> SelectedRows() const;
  // For the editing: shows `archive` again, as saved or (with `staged`) as a change list would
  // save it, in the folder of `folderKey` while it is there, the filter and order kept.
  void ShowArchive(const std::string& archive, const std::vector<StagedEntry>* staged,
                   const std::string& folderKey);
  // Lets go of the archive's file, which is about to be written over; ShowArchive shows it again.
  void ReleaseArchive();
  // The browser goes on with another archive, `archive`.
  void ShowOther(const std::string& archive);
  // Tells `text` in the status line.
  void Tell(const std::string& text);

 private:
  void PopupMenu(MenuTarget target, int x, int y);
  void StandardItems(const MenuTarget& target, std::vector<TMenuItem>& items);
  void EntryItems(const MenuTarget& target, std::vector<TMenuItem>& items);
  void CopyText(const std::string& text, const std::string& what);
  browser::DragFolder* EnsureDragFolder();
  BatchResult UnpackInto(const std::string& folder, std::span<const browser::Row> rows);

  void FillFolderNode(TTreeView::Node node);
  void EnsureNode(browser::FolderId folder);
  void ShowRows(std::vector<browser::Row> rows, bool filtered);
  void SortRows();
  void ColumnClick(int column);
  std::string CellText(int item, int column) const;
  TFileIcon IconOf(int item) const;
  std::string HintOf(int item, int column) const;
  void ConnectPlaces();
  std::optional<TColor> RowColor(int item) const;
  int ItemCount() const;
  void Activate(int item);
  void GoUp();
  void FilterChanged();
  void ClearFilter();
  void SelectionChanged();
  void ShowStatus();
  // `sounds`: a sound is shown with the player's controls (not for a hit found in it).
  void ShowPreview(browser::EntryId id, bool sounds = true);
  void DecodePicture(browser::EntryId id);
  void ShowPreviewed();
  void ShowNote(const std::string& note);
  void ClearPreview();
  void ShowHexRows(std::size_t from);
  void FitHexRows();
  void FitPanes();
  bool RefusedWhileUnsaved(const char* what);
  bool AskTarget(std::string& targetDir);
  void ExtractRows(std::unique_ptr<EntrySelection> selection);
  void ShowExtracted(const BatchResult& result, const std::string& target);
  std::vector<std::string> DragOut();
  void MakeEditsFromOutside();
  void ConnectFind();
  void ConnectPlayer();
  void ShowHit(const SearchHit& hit);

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
  std::unique_ptr<BrowserEditStaging> staging_;
  std::unique_ptr<BrowserDrops> drops_;
  std::unique_ptr<BrowserWatch> watch_;
  std::optional<browser::EntryPreview> preview_;
  browser::EntryId previewed_ = 0;
  std::string outcome_;  // what the last extraction or test came to, for the status line
  std::unique_ptr<browser::DragFolder> dragFolder_;
  std::vector<MenuGroup> menuGroups_;
  OpenedCopies opened_;
  TFolderDialog* SelectChanged;  // the changed folder a repack reads
  BrowserLocation location_;
  friend class BrowserCompare;
  std::unique_ptr<BrowserCompare> compare_;
  std::unique_ptr<BrowserRecent> recent_;  // the Recent... button, and the sizes kept
  BrowserFind find_;
  BrowserPlayer player_;
  std::unique_ptr<BrowserEdit> edit_;
  // Last, so that it goes first: no picture decoded arrives at a form half gone.
  TBackgroundTask pictureDecoder_;
};

// The file name of a new archive repacked from `archive`: "<name>-repacked.rwd" beside it, with a
// number added when that is taken, so that no file is ever replaced.
std::string RepackedName(const std::string& archive);

}  // namespace tamwick

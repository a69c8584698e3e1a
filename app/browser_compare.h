// Compare with… in the archive browser: the browsed archive compared with another archive or a
// folder on a thread of its own (a count while it runs, and Stop), each row's state in a column
// of its own and its colour, the other source's own files as rows, folders telling what is
// below them, "Only differences", both sides of a changed file in the preview, and Extract
// differences… of what this archive adds, changes and moves.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/program_jobs.h"
#include "browser/archive_index.h"
#include "browser/compare_preview.h"
#include "browser/compare_view.h"
#include "components/background_task.h"
#include "components/check_box.h"
#include "components/controls.h"
#include "components/folder_dialog.h"
#include "components/open_dialog.h"
#include "components/views.h"

namespace tamwick {

class TBrowserForm;

// The rows comparing adds to the browser's layout table.
std::span<const TControlRow> CompareRows();

class BrowserCompare {
 public:
  BrowserCompare(TBrowserForm& form, ProgramJobs& jobs);
  ~BrowserCompare();

  TButton* CompareWith;  // an archive; "Stop" while a comparison runs
  TButton* CompareFolder;
  TCheckBox* OnlyDifferences;
  TButton* ExtractDifferences;
  TMemo* OtherText;  // the other source's side of a changed file, on the left
  TMemo* ThisText;
  TImage* OtherPicture;
  TImage* ThisPicture;
  TOpenDialog* SelectOther;
  TFolderDialog* SelectOtherFolder;

  void CompareWithClick(TObject* Sender);
  void CompareFolderClick(TObject* Sender);
  void ExtractDifferencesClick(TObject* Sender);

  // Compares the browsed archive with `other` (an archive or a folder) in the background.
  void Start(const std::string& other);
  bool Running() const { return running_; }
  // A comparison has come to an end and its findings are shown.
  bool Shown() const { return view_ != nullptr; }
  // The browser opened another archive: what was found no longer holds.
  void Reset();

  // What the browser asks as it shows its rows.
  // Keeps the rows that differ when "Only differences" is on, and finds the other source's rows
  // to show after them: those of `folder`, or those whose path holds `filter` while filtering.
  void PickRows(std::vector<browser::Row>& rows, browser::FolderId folder,
                const std::string& filter);
  std::size_t OtherRowCount() const { return others_.size(); }
  std::string StateText(browser::Row row) const;
  std::string OtherCell(std::size_t item, int column) const;
  std::optional<TColor> RowColor(browser::Row row) const;
  std::optional<TColor> OtherRowColor(std::size_t item) const;
  std::string NodeText(browser::FolderId folder, const std::string& name) const;
  // Shows both sides of a changed or moved entry; false when the browser's own preview is
  // what it needs.
  bool ShowPreview(browser::EntryId id);
  void ShowOtherPreview(std::size_t item);
  void HidePreview();
  std::string StatusText() const;
  void SetJobsEnabled(bool enabled);

 private:
  void Begin(const std::string& other);
  void Finished(std::shared_ptr<browser::CompareFindings> findings, CompareSummary summary);
  void ShowProgress();
  void ShowTreeStates();
  void ShowOwnControls();
  bool ShowSideBySide(browser::EntryId id, const std::string& otherPath);
  void ShowTexts(const std::string& first, const std::string& second, bool cut);
  void ShowPictures(browser::EntryId id, const std::string& first, const std::string& otherPath,
                    const std::string& second);
  void ShowFirstDifference(browser::EntryId id, const std::string& otherPath);

  TBrowserForm& form_;
  ProgramJobs& jobs_;
  TFolderDialog* SelectTarget;
  std::unique_ptr<browser::CompareView> view_;
  std::unique_ptr<browser::OtherSide> otherSide_;
  std::vector<const browser::OtherRow*> others_;
  std::string other_;    // the source being compared with, or last compared with
  std::string outcome_;  // what the comparison or its extraction came to
  std::shared_ptr<browser::CompareProgress> progress_;
  bool running_ = false;
  TTimer progressTimer_;
  TBackgroundTask task_;
};

}  // namespace tamwick

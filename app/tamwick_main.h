// The main window: the help text, the log of the latest batch, and the batch that hands every
// archive to the extraction engine: chosen with Extract (each beside itself) or Extract to... (all
// into one picked folder), given on the command line, or dropped on the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_form.h"
#include "archive/extractor.h"
#include "archive/repacker.h"
#include "components/controls.h"
#include "components/folder_dialog.h"
#include "components/form.h"
#include "components/open_dialog.h"

namespace tamwick {

// The main window's title: the program's name as it has always shown it, kept whatever the
// release (which --version tells).
inline constexpr char kMainFormCaption[] = "Tamwick v2.0";

class TTamwickMainForm : public TForm, public BrowserJobs {
 public:
  TTamwickMainForm();
  ~TTamwickMainForm() override;

  TOpenDialog* SelectFiles;
  TMemo* Memo1;
  TButton* Extract;
  TButton* Exit;
  TButton* ExtractTo;
  TButton* OpenFolder;
  TFolderDialog* SelectFolder;
  TButton* Browse;
  TOpenDialog* SelectArchive;  // one archive, for Browse

  void ExtractClick(TObject* Sender);
  void ExitClick(TObject* Sender);
  void ExtractToClick(TObject* Sender);
  void OpenFolderClick(TObject* Sender);
  void BrowseClick(TObject* Sender);

  // Opens a browser window on `archive`; null, after a message box saying why, when the archive
  // cannot be read. Each browser lives until it is closed (or the main window goes).
  TBrowserForm* OpenBrowser(const std::string& archive);
  // The browsers open now.
  std::vector<TBrowserForm*> Browsers() const;

  // The browsers' jobs, run as the batch is: the progress window, the overwrite question and
  // Stop; their lines are added to the log, which keeps what it showed.
  ExtractSummary ExtractEntries(const std::string& archive, const std::string& targetDir,
                                EntrySelection* selection) override;
  RepackSummary RepackInto(const RepackRequest& request) override;
  bool JobRunning() const override { return batchRunning_; }

  // The batch over archives from outside the window (the command line, a drop), each unpacked
  // beside itself. Ignored while a batch runs.
  void ExtractFiles(const std::vector<std::string>& archives);
  // The same batch all into one folder, which the folder dialog asks for first (opening beside
  // the first archive the first time); without archives, Extract to... itself.
  void ExtractFilesTo(const std::vector<std::string>& archives);

  // Unpacks one archive into `targetDir` (which ends with the separator), reporting to the
  // window's extraction host.
  void ExtractArchive(const std::string& archivePath, const std::string& targetDir);

  // The folder Open folder shows: where the last batch wrote; empty while nothing was written.
  const std::string& WrittenFolder() const { return writtenFolder_; }

  // The host the engine reports to. Tests wrap the window's own host to inject faults; null puts
  // the window's own host back.
  void SetExtractHost(std::unique_ptr<ExtractHost> host);

 private:
  void WriteHelpText();
  // One batch: archive i of `count` is read afresh on each pass; all into `into` when it is not
  // empty.
  void RunBatch(const std::function<int()>& count, const std::function<std::string(int)>& archive,
                const std::string& into);

  // Marks a job (a batch, a browser's extraction or repack) as running while it lives.
  class JobScope;
  void SetJobRunning(bool running);
  void CloseBrowser(TBrowserForm* browser);
  void DeleteClosedBrowsers();

  std::unique_ptr<ExtractHost> host_;
  ExtractSummary lastSummary_;
  std::string writtenFolder_;
  bool batchRunning_ = false;
  std::vector<std::unique_ptr<TBrowserForm>> browsers_;
  std::vector<TBrowserForm*> closedBrowsers_;                   // deleted once no job runs
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for what is posted to it
};

extern TTamwickMainForm* TamwickMainForm;

}  // namespace tamwick

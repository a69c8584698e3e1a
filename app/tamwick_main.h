// The main window: the help text, the log of the latest batch, and the batch that hands every
// archive to the extraction engine: chosen with Extract (each beside itself) or Extract to... (all
// into one picked folder), given on the command line, or dropped on the window. Browse... opens a
// browser window on an archive; the browsers' extractions and repacks run through the same jobs,
// one at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/browser_form.h"
#include "app/program_jobs.h"
#include "app/tamwick_main_layout.h"
#include "archive/extract/extractor.h"
#include "components/controls.h"
#include "components/folder_dialog.h"
#include "components/form.h"
#include "components/open_dialog.h"

namespace tamwick {

class TTamwickMainForm : public TForm {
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

  // Whether a job (a batch, a browser's extraction or repack) runs now.
  bool JobRunning() const { return jobs_.Running(); }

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
  const std::string& WrittenFolder() const { return jobs_.WrittenFolder(); }

  // The host the engine reports to. Tests wrap the window's own host to inject faults; null puts
  // the window's own host back.
  void SetExtractHost(std::unique_ptr<ExtractHost> host);

 private:
  void WriteHelpText();
  // One batch over `archives`, all into a folder of each one's name inside `into` when it is not
  // empty.
  void RunBatch(const std::vector<std::string>& archives, const std::string& into);
  std::vector<std::string> SelectedFiles() const;

  void SetJobRunning(bool running);
  void CloseBrowser(TBrowserForm* browser);
  void DeleteClosedBrowsers();

  ProgramJobs jobs_;
  std::vector<std::unique_ptr<TBrowserForm>> browsers_;
  std::vector<TBrowserForm*> closedBrowsers_;                   // deleted once no job runs
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for what is posted to it
};

extern TTamwickMainForm* TamwickMainForm;

}  // namespace tamwick

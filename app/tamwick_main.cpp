/*
 * Turns clicks, dropped files and the command line's requests into jobs, and owns the browser
 * windows. Extraction requests meet in RunBatch, which hands them to the job runner; the runner
 * calls back SetJobRunning at both ends of each job, browsers' jobs included. Messages keep
 * running during a job, so entry points check for one first, and a browser closed meanwhile is
 * only put on a list. It is deleted once no job runs, because code of its own may still be on the
 * call stack.
 */
#include "app/tamwick_main.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/browser_edit.h"
#include "app/browser_recent.h"
#include "components/application.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {

// Null until the program creates its first form.
TTamwickMainForm* TamwickMainForm = nullptr;

namespace {

using main_form::kControls;
using main_form::kForm;

// Shared by both archive dialogs; only the one for extracting adds the choice of several files.
constexpr TOpenOptions kArchiveOptions =
    ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
// Labels and patterns alternate, parted by bars.
constexpr char kArchiveFilter[] = "TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*";

// Each element is one paragraph; neighbouring literals without a comma between them join into one.
// WriteHelpText puts a blank line between elements, so the two empty ones near the end make five
// blank lines in a row.
const char* const kHelpText[] = {
    "To extract file content from an RWD file, perform the following steps:",
    "1) Click the Extract button.",
    "2) Navigate to the directory containing the RWD file(s) you're interested in.",
    "3) Select one or more RWD files.",
    "4) Click the Open button.",
    "The program will extract the content from each of the selected RWD files into a "
    "subdirectory with the same name as the RWD file. For example, if you extract from "
    "C:\\Games\\Kohan2\\Data.rwd, the program will extract the content to C:\\Games\\Kohan2\\Data "
    "using the directory structure specified in the RWD file.",
    "If the file being extracted already exists in the target directory, the program will ask if "
    "you want to overwrite it. IF YOU WANT TO KEEP ANY FILES IN THE TARGET DIRECTORY, BE SURE YOU "
    "MOVE THEM TO ANOTHER LOCATION. The easiest way to do this is to rename or copy the base "
    "target directory (Data, in the prior example).",
    "=== IMPORTANT ===",
    "",
    "",
    "Please send bug reports and/or suggestions to the Tamwick maintainers "
    "(tamwick@example.org).",
};

}  // namespace

TTamwickMainForm::TTamwickMainForm()
    : TForm(kForm, kControls),
      SelectFiles(new TOpenDialog(this)),
      Memo1(Control<TMemo>("Memo1")),
      Extract(Control<TButton>("Extract")),
      Exit(Control<TButton>("Exit")),
      ExtractTo(Control<TButton>("ExtractTo")),
      OpenFolder(Control<TButton>("OpenFolder")),
      SelectFolder(new TFolderDialog(this)),
      Browse(Control<TButton>("Browse")),
      SelectArchive(new TOpenDialog(this)),
      jobs_(*Memo1) {
  // The jobs object holds a reference to the memo, so Memo1 must be initialised before it.
  for (TOpenDialog* dialog : {SelectFiles, SelectArchive}) {
    dialog->SetFilter(kArchiveFilter);
    dialog->SetDefaultExt("rwd");
    dialog->SetFileName("*.rwd");
  }
  SelectFiles->SetOptions(kArchiveOptions | ofAllowMultiSelect);
  SelectArchive->SetOptions(kArchiveOptions);
  SelectFolder->SetTitle("Extract to folder");
  // Each dialog has a key of its own, so the folders for extracting, browsing and unpacking are
  // remembered separately.
  SelectFiles->SetRememberedAs("folder.extract");
  SelectArchive->SetRememberedAs("folder.browse");
  SelectFolder->SetRememberedAs("folder.extractTo");
  Extract->OnClick = [this](TObject* sender) { ExtractClick(sender); };
  Exit->OnClick = [this](TObject* sender) { ExitClick(sender); };
  ExtractTo->OnClick = [this](TObject* sender) { ExtractToClick(sender); };
  OpenFolder->OnClick = [this](TObject* sender) { OpenFolderClick(sender); };
  Browse->OnClick = [this](TObject* sender) { BrowseClick(sender); };
  // Off until a batch has written somewhere; SetJobRunning switches it from then on.
  OpenFolder->SetEnabled(false);
  SetOnDropFiles([this](const std::vector<std::string>& files) { ExtractFiles(files); });
  jobs_.OnRunning = [this](bool running) { SetJobRunning(running); };
  // Each browser with changes not saved asks first; a Cancel keeps the program running.
  OnCloseQuery = [this] {
    // The first refusal ends the questions and the close. Browsers already closed but not yet
    // deleted are not asked.
    for (TBrowserForm* browser : Browsers()) {
      if (!browser->Editing().MayLeave()) return false;
    }
    return true;
  };
  WriteHelpText();
}

TTamwickMainForm::~TTamwickMainForm() {
  *alive_ = false;
}

void TTamwickMainForm::WriteHelpText() {
  TStrings& lines = Memo1->Lines();
  lines.Clear();
  bool first = true;
  for (const char* text : kHelpText) {
    if (!first) lines.Add("");
    lines.Add(text);
    first = false;
  }
}

void TTamwickMainForm::SetExtractHost(std::unique_ptr<ExtractHost> host) {
  jobs_.SetExtractHost(std::move(host));
}

std::vector<std::string> TTamwickMainForm::SelectedFiles() const {
  std::vector<std::string> files;
  for (int i = 0; i < SelectFiles->Files().Count(); ++i) files.push_back(SelectFiles->Files()[i]);
  return files;
}

// The batch lets pending messages run while it works, so a click or a drop can arrive again while
// it runs; a second batch would share the dialog's file list and the progress window.
void TTamwickMainForm::ExtractClick(TObject*) {
  // Checked before the dialog opens, as the dialog's file list belongs to the running batch.
  if (JobRunning()) return;
  if (!SelectFiles->Execute()) return;
  RunBatch(SelectedFiles(), "");
}

void TTamwickMainForm::ExtractToClick(TObject*) {
  if (JobRunning()) return;
  // Cancelling the file dialog skips the folder dialog, and cancelling either starts nothing.
  if (!SelectFiles->Execute() || !SelectFolder->Execute()) return;
  RunBatch(SelectedFiles(), SelectFolder->Folder());
}

// Serves dropped files and the archives named at launch, without a dialog.
void TTamwickMainForm::ExtractFiles(const std::vector<std::string>& archives) {
  if (JobRunning()) return;
  RunBatch(archives, "");
}

void TTamwickMainForm::ExtractFilesTo(const std::vector<std::string>& archives) {
  // With no archives the files are asked for first. This also keeps front() below from being
  // called on an empty list.
  if (archives.empty()) return ExtractToClick(ExtractTo);
  if (JobRunning()) return;
  // A folder the dialog already holds is kept; only without one is a starting folder worked out
  // from the first archive.
  if (SelectFolder->Folder().empty()) {
    SelectFolder->SetFolder(ParentFolder(ExtractFilePath(archives.front())));
  }
  if (!SelectFolder->Execute()) return;
  RunBatch(archives, SelectFolder->Folder());
}

// What went wrong is said in the log, where the batch told what it wrote there.
void TTamwickMainForm::OpenFolderClick(TObject*) {
  const std::string& written = WrittenFolder();
  if (written.empty()) return;
  std::error_code error;
  // The error code keeps a failed lookup from throwing; the answer is then false and the log says
  // the folder is gone. The path goes through u8string so that it is read as UTF-8 on every
  // system.
  const bool there = std::filesystem::is_directory(
      std::filesystem::path(std::u8string(written.begin(), written.end())), error);
  if (there && Application->OpenInFileManager(written)) return;
  Memo1->Lines().Add("Cannot open " + DisplayText(written) + ": " +
                     (there ? "no file manager could be started" : "it is no longer there"));
}

// The browsers' extract and repack buttons are off while a job runs; the window's own Extract and
// Extract to... stay as they are and ignore a click then.
void TTamwickMainForm::SetJobRunning(bool running) {
  // Started with only browsers shown, the window appears with the log a job writes.
  if (running && !Visible()) Show();
  // A fresh batch has already cleared the folder when its start is told, so the button goes off
  // then and comes back at the end if something was written. A repack leaves the folder, and so
  // the button, as it was.
  OpenFolder->SetEnabled(!WrittenFolder().empty());
  for (const auto& browser : browsers_) browser->SetJobsEnabled(!running);
  // Only the end of a job with closed browsers waiting needs a clean-up.
  if (running || closedBrowsers_.empty() || Application == nullptr) return;
  // The job may have come from a browser that was closed meanwhile: its handler is still running.
  Application->Post([this, alive = std::weak_ptr<bool>(alive_)] {
    // Both tests are needed: the lock fails once the form's members are gone, and the flag is
    // false from the start of its destructor.
    if (auto living = alive.lock(); living && *living) DeleteClosedBrowsers();
  });
}

void TTamwickMainForm::RunBatch(const std::vector<std::string>& archives, const std::string& into) {
  BatchRequest request;
  request.archives = archives;
  // Without a folder the request keeps its default rule. With one, Data.rwd goes into a folder
  // Data inside it.
  if (!into.empty()) {
    request.rule = TargetRule::kNamedInFolder;
    request.folder = into;
  }
  jobs_.Extract(request, true);
}

void TTamwickMainForm::ExitClick(TObject*) {
  Close();
}

void TTamwickMainForm::ExtractArchive(const std::string& archivePath,
                                      const std::string& targetDir) {
  // The qualifier picks the engine's function; the bare name would find this method. No batch is
  // started here, so the running flag stays as it is.
  tamwick::ExtractArchive(archivePath, targetDir, jobs_.Host(), HostDisk(), DefaultJobs());
}

// The first time, the dialog opens on the archive browsed last, in this run or an earlier one.
void TTamwickMainForm::BrowseClick(TObject*) {
  // The dialog starts with the bare pattern "*.rwd", which has no folder part. Once a file with
  // its path has been picked, that choice stands and the recent list is no longer used.
  if (const std::vector<std::string> recent = RecentArchives();
      !recent.empty() && ExtractFilePath(SelectArchive->FileName()).empty()) {
    SelectArchive->SetFileName(recent.front());
  }
  if (SelectArchive->Execute()) OpenBrowser(SelectArchive->FileName());
}

TBrowserForm* TTamwickMainForm::OpenBrowser(const std::string& archive) {
  auto browser = std::make_unique<TBrowserForm>(jobs_);
  std::string problem;
  // Opened before it joins the list, so a browser that fails is simply destroyed on return and
  // never counts as a window.
  if (!browser->Open(archive, problem)) {
    Application->MessageBox("Cannot browse " + DisplayText(archive) + ": " + problem,
                            Application->Title(), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  TBrowserForm* shown = browser.get();
  // Asked before the new browser is added, so the last one is the window opened before it and not
  // itself.
  if (const std::vector<TBrowserForm*> open = Browsers(); !open.empty()) {
    shown->CascadeFrom(*open.back());
  }
  // A browser opened during a job missed the notice of its start, so its buttons are set here.
  shown->SetJobsEnabled(!JobRunning());
  shown->OnClose = [this, shown](TObject*) { CloseBrowser(shown); };
  browsers_.push_back(std::move(browser));
  shown->Show();
  return shown;
}

std::vector<TBrowserForm*> TTamwickMainForm::Browsers() const {
  std::vector<TBrowserForm*> open;
  // Keeps the order of opening, which OpenBrowser needs to find the latest window.
  for (const auto& browser : browsers_) {
    if (std::find(closedBrowsers_.begin(), closedBrowsers_.end(), browser.get()) ==
        closedBrowsers_.end()) {
      open.push_back(browser.get());
    }
  }
  return open;
}

// With the main window never shown, the last browser closed is the last window: the program ends.
void TTamwickMainForm::CloseBrowser(TBrowserForm* browser) {
  browser->Closed();
  // Listed first, so that Browsers() leaves it out even while a running job delays its deletion.
  closedBrowsers_.push_back(browser);
  if (!JobRunning()) DeleteClosedBrowsers();
  // The browser may be deleted by now, so only the form's own state is read.
  if (!Visible() && Browsers().empty()) Close();
}

void TTamwickMainForm::DeleteClosedBrowsers() {
  // A new job may have started before the posted call ran. The list is kept then, and the end of
  // that job posts another clean-up.
  if (JobRunning()) return;
  // The list is emptied before the forms are destroyed, so it never holds a pointer to a deleted
  // one.
  for (TBrowserForm* closed : std::exchange(closedBrowsers_, {})) {
    std::erase_if(browsers_, [closed](const auto& browser) { return browser.get() == closed; });
  }
}

}  // namespace tamwick

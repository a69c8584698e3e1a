#include "app/tamwick_main.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/gui_extract_host.h"
#include "components/application.h"
#include "dialogs/progress.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {

TTamwickMainForm* TamwickMainForm = nullptr;

namespace {

const TFormLayout kForm{.Caption = kMainFormCaption,
                        .Left = 299,
                        .Top = 169,
                        .Width = 554,
                        .Height = 475,
                        .ClientWidth = 546,
                        .ClientHeight = 448};

const TControlRow kControls[] = {
    {.Name = "Memo1",
     .Kind = Make<TMemo>,
     .Left = 16,
     .Top = 48,
     .Width = 514,
     .Height = 383,
     .Anchors = akLeft | akTop | akRight | akBottom,
     .TabOrder = 0,
     .ReadOnly = true,
     .ScrollBars = ssVertical,
     .WordWrap = true,
     .WantReturns = false,
     .AccessibleName = "Log"},
    {.Name = "Extract",
     .Kind = Make<TButton>,
     .Left = 16,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Caption = "Extract",
     .TabOrder = 1},
    {.Name = "Exit",
     .Kind = Make<TButton>,
     .Left = 455,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Anchors = akTop | akRight,
     .Caption = "Exit",
     .TabOrder = 2,
     .Default = true},
    // Beside Extract, after the window's own controls in the tab order.
    {.Name = "ExtractTo",
     .Kind = Make<TButton>,
     .Left = 99,
     .Top = 8,
     .Width = 90,
     .Height = 25,
     .Caption = "Extract to\u2026",
     .TabOrder = 3},
    {.Name = "OpenFolder",
     .Kind = Make<TButton>,
     .Left = 197,
     .Top = 8,
     .Width = 90,
     .Height = 25,
     .Caption = "Open folder",
     .TabOrder = 4},
    {.Name = "Browse",
     .Kind = Make<TButton>,
     .Left = 295,
     .Top = 8,
     .Width = 90,
     .Height = 25,
     .Caption = "Browse\u2026",
     .TabOrder = 5},
};

constexpr TOpenOptions kArchiveOptions =
    ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
constexpr char kArchiveFilter[] = "TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*";

// A repack tells the log what the command line tells its terminal; Stop abandons it before
// anything is written. Messages run between pieces of the writing, a few times a second.
class LogRepackHost : public RepackHost {
 public:
  explicit LogRepackHost(TMemo& log) : log_(log) {}
  void Line(RepackLine kind, const std::string& text) override {
    if (kind != RepackLine::kEntry) log_.Lines().Add(text);
  }
  bool Stop() override {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastMessages_ >= std::chrono::milliseconds(50)) {
      Application->ProcessMessages();
      lastMessages_ = now;
    }
    if (Application->Terminated()) return true;
    return ProgressForm != nullptr && ProgressForm->StopRequested;
  }

 private:
  TMemo& log_;
  std::chrono::steady_clock::time_point lastMessages_;
};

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
      SelectArchive(new TOpenDialog(this)) {
  for (TOpenDialog* dialog : {SelectFiles, SelectArchive}) {
    dialog->SetFilter(kArchiveFilter);
    dialog->SetDefaultExt("rwd");
    dialog->SetFileName("*.rwd");
  }
  SelectFiles->SetOptions(kArchiveOptions | ofAllowMultiSelect);
  SelectArchive->SetOptions(kArchiveOptions);
  SelectFolder->SetTitle("Extract to folder");
  Extract->OnClick = [this](TObject* sender) { ExtractClick(sender); };
  Exit->OnClick = [this](TObject* sender) { ExitClick(sender); };
  ExtractTo->OnClick = [this](TObject* sender) { ExtractToClick(sender); };
  OpenFolder->OnClick = [this](TObject* sender) { OpenFolderClick(sender); };
  Browse->OnClick = [this](TObject* sender) { BrowseClick(sender); };
  OpenFolder->SetEnabled(false);
  SetOnDropFiles([this](const std::vector<std::string>& files) { ExtractFiles(files); });
  SetExtractHost(nullptr);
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
  host_ = host ? std::move(host) : std::make_unique<GuiExtractHost>(*Memo1);
}

// The batch lets pending messages run while it works, so a click or a drop can arrive again while
// it runs; a second batch would share the dialog's file list and the progress window.
void TTamwickMainForm::ExtractClick(TObject*) {
  if (batchRunning_) return;
  if (!SelectFiles->Execute()) return;
  // The dialog's file list is read afresh on every pass.
  RunBatch([this] { return SelectFiles->Files().Count(); },
           [this](int i) { return SelectFiles->Files()[i]; }, "");
}

void TTamwickMainForm::ExtractToClick(TObject*) {
  if (batchRunning_) return;
  if (!SelectFiles->Execute() || !SelectFolder->Execute()) return;
  RunBatch([this] { return SelectFiles->Files().Count(); },
           [this](int i) { return SelectFiles->Files()[i]; }, SelectFolder->Folder());
}

void TTamwickMainForm::ExtractFiles(const std::vector<std::string>& archives) {
  if (batchRunning_) return;
  RunBatch([&archives] { return static_cast<int>(archives.size()); },
           [&archives](int i) { return archives[i]; }, "");
}

void TTamwickMainForm::ExtractFilesTo(const std::vector<std::string>& archives) {
  if (archives.empty()) return ExtractToClick(ExtractTo);
  if (batchRunning_) return;
  if (SelectFolder->Folder().empty()) {
    SelectFolder->SetFolder(ParentFolder(ExtractFilePath(archives.front())));
  }
  if (!SelectFolder->Execute()) return;
  RunBatch([&archives] { return static_cast<int>(archives.size()); },
           [&archives](int i) { return archives[i]; }, SelectFolder->Folder());
}

// What went wrong is said in the log, where the batch told what it wrote there.
void TTamwickMainForm::OpenFolderClick(TObject*) {
  if (writtenFolder_.empty()) return;
  std::error_code error;
  const bool there = std::filesystem::is_directory(
      std::filesystem::path(std::u8string(writtenFolder_.begin(), writtenFolder_.end())), error);
  if (there && Application->OpenInFileManager(writtenFolder_)) return;
  Memo1->Lines().Add("Cannot open " + DisplayText(writtenFolder_) + ": " +
                     (there ? "no file manager could be started" : "it is no longer there"));
}

class TTamwickMainForm::JobScope {
 public:
  explicit JobScope(TTamwickMainForm& form) : form_(form) { form_.SetJobRunning(true); }
  ~JobScope() {
    form_.SetJobRunning(false);
    form_.OpenFolder->SetEnabled(!form_.writtenFolder_.empty());
  }

 private:
  TTamwickMainForm& form_;
};

// The browsers' extract and repack buttons are off while a job runs; the window's own Extract and
// Extract to... stay as they are and ignore a click then.
void TTamwickMainForm::SetJobRunning(bool running) {
  batchRunning_ = running;
  for (const auto& browser : browsers_) browser->SetJobsEnabled(!running);
  if (running || closedBrowsers_.empty() || Application == nullptr) return;
  // The job may have come from a browser that was closed meanwhile: its handler is still running.
  Application->Post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (auto living = alive.lock(); living && *living) DeleteClosedBrowsers();
  });
}

void TTamwickMainForm::RunBatch(const std::function<int()>& count,
                                const std::function<std::string(int)>& archive,
                                const std::string& into) {
  JobScope job(*this);
  writtenFolder_.clear();
  OpenFolder->SetEnabled(false);

  Memo1->Lines().Clear();
  for (int i = 0; i < count(); ++i) {
    const std::string archivePath = archive(i);
    const ArchiveTarget target =
        into.empty() ? TargetForArchive(archivePath) : TargetForArchiveIn(archivePath, into);
    if (target.folder.empty()) {
      Memo1->Lines().Add("Refused: " + DisplayText(archivePath) + ": " + target.problem);
      continue;
    }
    Memo1->Lines().Add(ArchiveStatusText(archivePath, target.folder));
    ExtractArchive(archivePath, target.folder);
    for (const std::string& line : OutcomeLines(lastSummary_)) Memo1->Lines().Add(line);
    if (lastSummary_.written > 0) writtenFolder_ = into.empty() ? target.folder : into;
    // The main window was closed: the batch ends with the archive in hand.
    if (Application != nullptr && Application->Terminated()) break;
  }
  Memo1->Lines().Add("Done extracting files");
}

void TTamwickMainForm::ExitClick(TObject*) {
  Close();
}

void TTamwickMainForm::ExtractArchive(const std::string& archivePath,
                                      const std::string& targetDir) {
  lastSummary_ = ExtractSummary{};
  lastSummary_ = tamwick::ExtractArchive(archivePath, targetDir, *host_, HostDisk(), DefaultJobs());
}

void TTamwickMainForm::BrowseClick(TObject*) {
  if (SelectArchive->Execute()) OpenBrowser(SelectArchive->FileName());
}

TBrowserForm* TTamwickMainForm::OpenBrowser(const std::string& archive) {
  auto browser = std::make_unique<TBrowserForm>(*this);
  std::string problem;
  if (!browser->Open(archive, problem)) {
    Application->MessageBox("Cannot browse " + DisplayText(archive) + ": " + problem,
                            Application->Title(), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  TBrowserForm* shown = browser.get();
  shown->SetJobsEnabled(!batchRunning_);
  shown->OnClose = [this, shown](TObject*) { CloseBrowser(shown); };
  browsers_.push_back(std::move(browser));
  shown->Show();
  return shown;
}

std::vector<TBrowserForm*> TTamwickMainForm::Browsers() const {
  std::vector<TBrowserForm*> open;
  for (const auto& browser : browsers_) {
    if (std::find(closedBrowsers_.begin(), closedBrowsers_.end(), browser.get()) ==
        closedBrowsers_.end()) {
      open.push_back(browser.get());
    }
  }
  return open;
}

void TTamwickMainForm::CloseBrowser(TBrowserForm* browser) {
  closedBrowsers_.push_back(browser);
  if (!batchRunning_) DeleteClosedBrowsers();
}

void TTamwickMainForm::DeleteClosedBrowsers() {
  if (batchRunning_) return;
  for (TBrowserForm* closed : std::exchange(closedBrowsers_, {})) {
    std::erase_if(browsers_, [closed](const auto& browser) { return browser.get() == closed; });
  }
}

// One archive's extraction for a browser, told in the log below what it shows already.
ExtractSummary TTamwickMainForm::ExtractEntries(const std::string& archive,
                                                const std::string& targetDir,
                                                EntrySelection* selection) {
  if (batchRunning_) {
    ExtractSummary refused;
    refused.outcome = ArchiveOutcome::kStopped;
    return refused;
  }
  JobScope job(*this);
  Memo1->Lines().Add(ArchiveStatusText(archive, targetDir));
  lastSummary_ = ExtractSummary{};
  lastSummary_ = selection ? tamwick::ExtractArchive(archive, targetDir, *host_, *selection)
                           : tamwick::ExtractArchive(archive, targetDir, *host_);
  for (const std::string& line : OutcomeLines(lastSummary_)) Memo1->Lines().Add(line);
  if (lastSummary_.written > 0) writtenFolder_ = targetDir;
  Memo1->Lines().Add("Done extracting files");
  return lastSummary_;
}

RepackSummary TTamwickMainForm::RepackInto(const RepackRequest& request) {
  if (batchRunning_) return RepackSummary{};
  JobScope job(*this);
  const std::string output = DisplayText(request.output);
  const std::string status = "Repacking " + DisplayText(request.original) + " from " +
                             DisplayText(request.folder) + " into " + output;
  Memo1->Lines().Add(status);
  LogRepackHost host(*Memo1);
  std::string progressCaption;
  if (ProgressForm != nullptr) {
    progressCaption = ProgressForm->Caption();
    ProgressForm->SetCaption("Repacking");
    ProgressForm->StopRequested = false;
    ProgressForm->Extracting->SetCaption(status);
    ProgressForm->ProgressBar->SetMaxValue(1);
    ProgressForm->ProgressBar->SetProgress(0);
    ProgressForm->Show();
  }
  const RepackSummary summary = RepackArchive(request, host);
  if (ProgressForm != nullptr) {
    ProgressForm->Close();
    ProgressForm->SetCaption(progressCaption);
  }
  if (summary.written) {
    Memo1->Lines().Add(
        "Wrote " + output + ": " + std::to_string(summary.entries) +
        (summary.entries == 1 ? " entry (" : " entries (") + std::to_string(summary.unchanged) +
        " unchanged, " + std::to_string(summary.changed) + " changed, " +
        std::to_string(summary.kept) + " kept, " + std::to_string(summary.added) + " added)");
  } else {
    Memo1->Lines().Add((summary.stopped ? "Stopped: nothing written, " : "Nothing written: ") +
                       output + " is as it was.");
  }
  return summary;
}

}  // namespace tamwick

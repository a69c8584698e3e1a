#include "app/tamwick_main.h"

#include <utility>

#include "app/gui_extract_host.h"
#include "components/application.h"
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
      SelectFolder(new TFolderDialog(this)) {
  SelectFiles->SetFilter("TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*");
  SelectFiles->SetDefaultExt("rwd");
  SelectFiles->SetFileName("*.rwd");
  SelectFiles->SetOptions(ofReadOnly | ofHideReadOnly | ofAllowMultiSelect | ofPathMustExist |
                          ofFileMustExist | ofEnableSizing);
  SelectFolder->SetTitle("Extract to folder");
  Extract->OnClick = [this](TObject* sender) { ExtractClick(sender); };
  Exit->OnClick = [this](TObject* sender) { ExitClick(sender); };
  ExtractTo->OnClick = [this](TObject* sender) { ExtractToClick(sender); };
  OpenFolder->OnClick = [this](TObject* sender) { OpenFolderClick(sender); };
  OpenFolder->SetEnabled(false);
  SetOnDropFiles([this](const std::vector<std::string>& files) { ExtractFiles(files); });
  SetExtractHost(nullptr);
  WriteHelpText();
}

TTamwickMainForm::~TTamwickMainForm() = default;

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

void TTamwickMainForm::OpenFolderClick(TObject*) {
  if (!writtenFolder_.empty()) Application->OpenInFileManager(writtenFolder_);
}

void TTamwickMainForm::RunBatch(const std::function<int()>& count,
                                const std::function<std::string(int)>& archive,
                                const std::string& into) {
  batchRunning_ = true;
  struct EndOfBatch {
    TTamwickMainForm& form;
    ~EndOfBatch() {
      form.batchRunning_ = false;
      form.OpenFolder->SetEnabled(!form.writtenFolder_.empty());
    }
  } endOfBatch{*this};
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

}  // namespace tamwick

/*
 * Turns the browser's buttons, shortcuts and calls into changes staged on one change list, and
 * redraws the browser after them as the archive would be saved. A staging call passes EnsureOpen,
 * which reads the archive into the list, then the list's own operation, then Staged, which either
 * tells the refusal or calls Show. The flags opened_ and saving_ guard all of this: the list
 * counts as the browser's archive while opened_ is set, and staging, undo and redo are refused
 * while saving_ is set. Save writes the list through the program's jobs and shows the result. The
 * browser form's methods that this work relies on stand at the end.
 */
#include "app/browser_edit.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/browser_edit_layout.h"
#include "app/browser_form.h"
#include "app/program_jobs.h"
#include "dialogs/name_question.h"
#include "dialogs/unsaved_changes.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"
#include "sysutils/plural.h"

namespace tamwick {

using browser::EntryChange;
using browser::Row;

namespace {

constexpr char kArchiveFilter[] = "TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*";
constexpr char kZeroWords[] =
    "Added entries hold zero in the fields the format leaves uninterpreted; a game may expect "
    "values there.";

// Mid tones, readable on a light list and a dark one.
constexpr TColor kAddedColor{0, 140, 60};
constexpr TColor kRenamedColor{40, 110, 220};
constexpr TColor kReplacedColor{200, 110, 0};

// Compares the files themselves, so two spellings of one path count as the same. When the
// comparison fails, as for a new name that does not exist yet, the answer is false and the path is
// treated as another file.
bool SamePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const auto path = [](const std::string& text) {
    // Going through u8string makes the path read the bytes as UTF-8; a plain string would be read
    // in the platform's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
  };
  return std::filesystem::equivalent(path(a), path(b), error);
}

// The top folder's key is empty and gets no slash: "" and "a.txt" give "a.txt", "data" and "a.txt"
// give "data/a.txt".
std::string Joined(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// A name typed with a separator is a path from the archive's top; otherwise a name in `folder`.
std::string TypedName(const std::string& folder, const std::string& typed) {
  // With "data" shown, typing "maps" gives "data/maps", while typing "old/maps" is passed on as it
  // stands.
  if (typed.find_first_of("/\\") != std::string::npos) return typed;
  return Joined(folder, typed);
}

}  // namespace

std::vector<TControlRow> WithEditRows(std::span<const TControlRow> browserRows) {
  std::vector<TControlRow> rows(browserRows.begin(), browserRows.end());
  rows.insert(rows.end(), std::begin(browser_edit_form::kControls),
              std::end(browser_edit_form::kControls));
  return rows;
}

// The control lookups run in the initializer list, so the browser must have built its controls,
// these editing ones included, before this object is made.
BrowserEdit::BrowserEdit(TBrowserForm& browser, ProgramJobs& jobs)
    : AddFilesButton(browser.Control<TButton>("AddFiles")),
      AddFolderButton(browser.Control<TButton>("AddFolder")),
      NewFolderButton(browser.Control<TButton>("NewFolder")),
      DeleteButton(browser.Control<TButton>("DeleteSelected")),
      RenameButton(browser.Control<TButton>("RenameSelected")),
      ReplaceButton(browser.Control<TButton>("ReplaceSelected")),
      UndoButton(browser.Control<TButton>("UndoChange")),
      RedoButton(browser.Control<TButton>("RedoChange")),
      SaveButton(browser.Control<TButton>("SaveChanges")),
      SaveAsButton(browser.Control<TButton>("SaveChangesAs")),
      UnsavedNote(browser.Control<TLabel>("UnsavedNote")),
      SelectFiles(new TOpenDialog(&browser)),
      SelectFolder(new TFolderDialog(&browser)),
      SelectReplacement(new TOpenDialog(&browser)),
      SaveArchive(new TSaveDialog(&browser)),
      browser_(browser),
      jobs_(jobs) {
  SelectFiles->SetFilter("All files (*.*)|*.*");
  SelectFiles->SetOptions(ofHideReadOnly | ofAllowMultiSelect | ofFileMustExist | ofEnableSizing);
  SelectReplacement->SetFilter("All files (*.*)|*.*");
  SelectReplacement->SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing);
  SelectFolder->SetTitle("Add folder");
  SaveArchive->SetTitle("Save archive as");
  SaveArchive->SetFilter(kArchiveFilter);
  SaveArchive->SetDefaultExt("rwd");
  // The handlers hold this object's address, so it must stay in place while they can be called;
  // the deleted copy operations help keep that.
  AddFilesButton->OnClick = [this](TObject*) { AddFilesClick(); };
  AddFolderButton->OnClick = [this](TObject*) { AddFolderClick(); };
  NewFolderButton->OnClick = [this](TObject*) { NewFolderClick(); };
  DeleteButton->OnClick = [this](TObject*) { DeleteClick(); };
  RenameButton->OnClick = [this](TObject*) { RenameClick(); };
  ReplaceButton->OnClick = [this](TObject*) { ReplaceClick(); };
  UndoButton->OnClick = [this](TObject*) { Undo(); };
  RedoButton->OnClick = [this](TObject*) { Redo(); };
  SaveButton->OnClick = [this](TObject*) { Save(); };
  SaveAsButton->OnClick = [this](TObject*) { SaveAsClick(); };
  // Delete and F2 run the same handlers as their buttons, so the checks on the selection hold for
  // both ways in.
  browser.AddShortCut({.Key = vkDelete}, [this](TObject*) { DeleteClick(); });
  browser.AddShortCut({.Key = vkF2}, [this](TObject*) { RenameClick(); });
  browser.AddShortCut({.Key = 'Z', .Ctrl = true}, [this](TObject*) { Undo(); });
  browser.AddShortCut({.Key = 'Y', .Ctrl = true}, [this](TObject*) { Redo(); });
  browser.AddShortCut({.Key = 'S', .Ctrl = true}, [this](TObject*) { Save(); });
  ShowButtons();
}

// Defined here because the header only declares the two question forms, and unique_ptr needs their
// full types to destroy them.
BrowserEdit::~BrowserEdit() = default;

// Clearing opened_ is enough to let go of earlier changes: changes_ may still hold them, but the
// counts and buttons look at opened_ first, and EnsureOpen opens the list anew before the next
// change.
void BrowserEdit::Opened(const std::string& archive) {
  opened_ = false;
  SelectFiles->SetFileName(ExtractFilePath(archive));
  SelectReplacement->SetFileName(ExtractFilePath(archive));
  SelectFolder->SetFolder(ParentFolder(ExtractFilePath(archive)));
  ShowButtons();
}

// The change list reads the archive when the first change is staged: browsing alone costs
// nothing more than the browser's index.
std::string BrowserEdit::EnsureOpen() {
  // Tested before opened_, since during a save the list is open and would otherwise accept a
  // change while it is being written.
  if (saving_) return "The archive is being saved: wait until that is over.";
  if (opened_) return {};
  // A failed open leaves opened_ false, so the next attempt to change something tries again.
  const std::string problem = changes_.Open(browser_.ArchivePath());
  if (!problem.empty()) return "This archive cannot be changed: " + problem;
  opened_ = true;
  return {};
}

bool BrowserEdit::HasUnsavedChanges() const {
  // Without the opened_ test, changes that were given up in MayLeave would still be counted.
  return opened_ && changes_.Staged() > 0;
}

std::size_t BrowserEdit::Unsaved() const {
  return opened_ ? changes_.Staged() : 0;
}

// A staged change shows the archive as it would be saved; a refused one changes nothing.
std::string BrowserEdit::Staged(std::string problem) {
  // An empty text means the change was accepted. The text is also handed back, so callers can
  // return this result directly.
  if (!problem.empty()) {
    browser_.Tell(problem);
    return problem;
  }
  Show();
  return {};
}

void BrowserEdit::Show() {
  // The folder is remembered by its key, not its id, because ShowArchive opens the index again and
  // looks the folder up there.
  const std::string folder = ShownFolderKey();
  const std::string archive = changes_.archive();
  // Undoing the last staged change brings the count to zero, and the archive is then shown
  // straight from its file, without marks.
  if (HasUnsavedChanges()) {
    const std::vector<StagedEntry> entries = changes_.Entries();
    browser_.ShowArchive(archive, &entries, folder);
    const bool added = std::any_of(entries.begin(), entries.end(),
                                   [](const StagedEntry& e) { return e.added && !e.folder; });
    // toldZeros_ is not reset, so the notice comes once in this object's life, even when other
    // archives are opened. Added folders alone do not bring it up.
    if (added && !toldZeros_) {
      toldZeros_ = true;
      browser_.Tell(kZeroWords);
    }
  } else {
    browser_.ShowArchive(archive, nullptr, folder);
  }
  ShowButtons();
}

void BrowserEdit::ShowButtons() {
  const std::size_t unsaved = Unsaved();
  UnsavedNote->SetCaption(unsaved == 0 ? std::string()
                                       : Plural(unsaved, "change", "changes") + " not saved");
  // Undo and redo follow the list's own history and not the count of unsaved changes, so each is
  // asked separately.
  UndoButton->SetEnabled(opened_ && changes_.CanUndo());
  RedoButton->SetEnabled(opened_ && changes_.CanRedo());
  SaveButton->SetEnabled(unsaved > 0);
}

std::string BrowserEdit::ShownFolderKey() const {
  return browser_.Index().FolderKey(browser_.ShownFolder());
}

// Gives the name the change list knows a row by: the key for a folder, the stored name and not the
// displayed one for a file.
std::string BrowserEdit::NameOf(Row row) const {
  const browser::ArchiveIndex& index = browser_.Index();
  return row.folder() ? index.FolderKey(row.id()) : index.StoredName(row.id());
}

// All names are taken before anything is staged, because rows refer to the index, and Show has
// that opened again.
std::vector<std::string> BrowserEdit::SelectedNames() const {
  std::vector<std::string> names;
  for (const Row row : browser_.SelectedRows()) names.push_back(NameOf(row));
  return names;
}

// ---- Staging

std::string BrowserEdit::AddFiles(const std::vector<std::string>& files,
                                  const std::string& folder) {
  // Files are staged one by one under their own last name: "a.txt" from any directory goes into
  // "data" as "data/a.txt". The first refusal ends the run, and what was staged before it stays.
  // With three files and the second refused, the first is staged and the third is not tried. An
  // empty list stages nothing and just redraws.
  if (std::string problem = EnsureOpen(); !problem.empty()) return Staged(problem);
  for (const std::string& file : files) {
    std::string problem = changes_.Add(file, Joined(folder, ExtractFileName(file)));
    if (!problem.empty()) {
      // Files staged before the refusal must appear. Show comes first because it may tell
      // something itself, and the refusal should be the message left in the status line.
      if (file != files.front()) Show();
      return Staged(problem);
    }
  }
  return Staged({});
}

std::string BrowserEdit::AddFolder(const std::string& folder, const std::string& under) {
  if (std::string problem = EnsureOpen(); !problem.empty()) return Staged(problem);
  const std::string name = ExtractFileName(folder);
  // The folder keeps its own name inside the archive: "maps" added under "data" becomes
  // "data/maps".
  return Staged(changes_.AddFolder(folder, Joined(under, name)));
}

std::string BrowserEdit::Replace(std::string_view name, const std::string& file) {
  if (std::string problem = EnsureOpen(); !problem.empty()) return Staged(problem);
  return Staged(changes_.Replace(name, file));
}

std::string BrowserEdit::Delete(const std::vector<std::string>& names) {
  if (std::string problem = EnsureOpen(); !problem.empty()) return Staged(problem);
  // Works like AddFiles: it stops at the first refusal, keeps the deletions staged before it, and
  // shows those before telling why.
  for (const std::string& name : names) {
    std::string problem = changes_.Delete(name);
    if (!problem.empty()) {
      if (name != names.front()) Show();
      return Staged(problem);
    }
  }
  return Staged({});
}

std::string BrowserEdit::Rename(std::string_view from, std::string_view to) {
  if (std::string problem = EnsureOpen(); !problem.empty()) return Staged(problem);
  return Staged(changes_.Rename(from, to));
}

std::string BrowserEdit::NewFolder(std::string_view name) {
  if (std::string problem = EnsureOpen(); !problem.empty()) return Staged(problem);
  return Staged(changes_.NewFolder(name));
}

bool BrowserEdit::Undo() {
  // The tests run left to right, so the list is not touched during a save or before it has been
  // opened. False means nothing changed and nothing was redrawn.
  if (saving_ || !opened_ || !changes_.Undo()) return false;
  Show();
  return true;
}

bool BrowserEdit::Redo() {
  if (saving_ || !opened_ || !changes_.Redo()) return false;
  Show();
  return true;
}

// ---- The buttons and keys

void BrowserEdit::AddFilesClick() {
  if (!SelectFiles->Execute()) return;
  std::vector<std::string> files;
  for (int i = 0; i < SelectFiles->Files().Count(); ++i) files.push_back(SelectFiles->Files()[i]);
  AddFiles(files, ShownFolderKey());
}

void BrowserEdit::AddFolderClick() {
  if (SelectFolder->Execute()) AddFolder(SelectFolder->Folder(), ShownFolderKey());
}

void BrowserEdit::NewFolderClick() {
  const std::optional<std::string> name =
      AskName("New folder", "The new folder's name:", "New folder");
  // A cancelled question gives no value and an empty box gives an empty name; both leave the
  // archive alone.
  if (name && !name->empty()) NewFolder(TypedName(ShownFolderKey(), *name));
}

void BrowserEdit::DeleteClick() {
  const std::vector<std::string> names = SelectedNames();
  if (names.empty()) return browser_.Tell("Nothing selected.");
  Delete(names);
}

// The box offers the row's name in its folder; a name with a separator moves it.
void BrowserEdit::RenameClick() {
  const std::vector<Row> rows = browser_.SelectedRows();
  if (rows.size() != 1) return browser_.Tell("Select one entry or folder to rename.");
  const std::string from = NameOf(rows.front());
  // For "data/maps/a.txt" the folder is "data/maps" and the leaf "a.txt"; a name without a slash
  // lies in the top folder. Typing "b.txt" then renames to "data/maps/b.txt", while "old/b.txt"
  // counts from the top and so moves the entry.
  const std::size_t slash = from.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : from.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? from : from.substr(slash + 1);
  const std::optional<std::string> to =
      AskName("Rename", "The new name of " + DisplayText(from) + ":", leaf);
  // Leaving the offered name as it is stages nothing, so no empty change enters the list.
  if (to && !to->empty() && *to != leaf) Rename(from, TypedName(folder, *to));
}

void BrowserEdit::ReplaceClick() {
  const std::vector<Row> rows = browser_.SelectedRows();
  // A folder has no single file's data to replace, so it is turned away along with an empty or
  // multiple selection.
  if (rows.size() != 1 || rows.front().folder()) {
    return browser_.Tell("Select one file to replace.");
  }
  if (SelectReplacement->Execute()) Replace(NameOf(rows.front()), SelectReplacement->FileName());
}

void BrowserEdit::SaveAsClick() {
  if (browser_.ArchivePath().empty()) return;
  // Offers a name beside the original, so that accepting it does not write over the open archive:
  // "data.rwd" becomes "data-changed.rwd".
  SaveArchive->SetFileName(ChangeFileExt(browser_.ArchivePath(), "") + "-changed.rwd");
  if (SaveArchive->Execute()) Save(SaveArchive->FileName());
}

std::optional<std::string> BrowserEdit::AskName(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& offered) {
  // The form is built at the first question and used again for later ones.
  if (!nameQuestion_) nameQuestion_ = std::make_unique<TNameQuestionForm>();
  return nameQuestion_->Ask(caption, prompt, offered);
}

// ---- Saving

bool BrowserEdit::Save(const std::string& chosen) {
  // Saving runs messages, so a click or Ctrl+S can arrive here during a save; saving_ turns that
  // second call away.
  if (saving_ || jobs_.Running()) {
    browser_.Tell("Not saved: another job is running; save once it is over.");
    return false;
  }
  // Saved as itself, it is saved in place, with the checks and the handle that goes first.
  const std::string output = SamePath(chosen, browser_.ArchivePath()) ? std::string() : chosen;
  // An in-place save with nothing staged ends quietly. Under another name it goes on, and writes
  // the archive even without changes.
  if (output.empty() && !HasUnsavedChanges()) return false;
  if (std::string problem = EnsureOpen(); !problem.empty()) return !Staged(problem).empty();
  // Both names are read now because they change later: ReleaseArchive closes the index that the
  // folder key comes from, and a save under another name moves changes_ to the new archive.
  const std::string folder = ShownFolderKey();
  const std::string archive = changes_.archive();
  // The browser's own handle goes first: on Windows no file open may be renamed over.
  if (output.empty()) browser_.ReleaseArchive();
  std::vector<std::string> problems;
  // Messages run while it writes: nothing is staged meanwhile, and the browser stays open.
  saving_ = true;
  const SaveSummary summary = jobs_.Save(changes_, SaveRequest{output, !output.empty()}, problems);
  saving_ = false;
  if (!summary.written) {
    // For an in-place save the browser has already let go of the archive, so it is opened again
    // with the changes still staged. Under another name it was not released and needs no redraw.
    if (output.empty()) {
      const std::vector<StagedEntry> entries = changes_.Entries();
      browser_.ShowArchive(archive, &entries, folder);
    }
    ShowButtons();
    std::string text = "Not saved";
    // The first problem follows a colon and later ones a semicolon: "Not saved: first; second".
    for (const std::string& problem : problems)
      text += (text == "Not saved" ? ": " : "; ") + problem;
    browser_.Tell(text + ". " + DisplayText(output.empty() ? archive : output) + " is as it was.");
    return false;
  }
  // The change list goes on with the archive it wrote, and so does the browser.
  const std::string saved = changes_.archive();
  // The names differ after a save under another name, and the window's caption has to follow.
  if (saved != archive) browser_.ShowOther(saved);
  // No staged entries are passed: the changes are now in the file, so the rows lose their marks.
  browser_.ShowArchive(saved, nullptr, folder);
  ShowButtons();
  browser_.Tell("Saved " + DisplayText(saved) + ": " +
                Plural(static_cast<std::uint64_t>(summary.entries), "entry", "entries") + ".");
  return true;
}

bool BrowserEdit::MayLeave() {
  // Refuses without asking while a save is writing, since the browser must stay open until it
  // ends.
  if (saving_) return false;
  if (!HasUnsavedChanges()) return true;
  if (!unsavedQuestion_) unsavedQuestion_ = std::make_unique<TUnsavedChangesForm>();
  switch (unsavedQuestion_->Ask(changes_.archive(), changes_.Staged())) {
    case mrYes:
      // Leaving depends on the save's result, so a save that could not be written keeps the
      // archive on screen.
      return Save();
    case mrNo:
      // The changes are dropped by forgetting that the list is open; Unsaved then gives 0.
      opened_ = false;
      ShowButtons();
      return true;
    default:
      return false;
  }
}

// ---- How changed rows look

namespace {

// The row's kind must be asked first, because the same id() stands for a folder in one case and an
// entry in the other.
EntryChange ChangeOfRow(const browser::ArchiveIndex& index, Row row) {
  if (!row.folder()) return index.Change(row.id());
  return index.FolderChange(row.id());
}

}  // namespace

// An unchanged row gives no value, so it has no colour of its own from here.
std::optional<TColor> BrowserEdit::RowColor(Row row) const {
  switch (ChangeOfRow(browser_.Index(), row)) {
    case EntryChange::kAdded:
      return kAddedColor;
    case EntryChange::kRenamed:
      return kRenamedColor;
    case EntryChange::kReplaced:
      return kReplacedColor;
    case EntryChange::kNone:
      break;
  }
  return std::nullopt;
}

// Uses the same change as RowColor, so mark and colour agree. An added folder reads "new", an
// added file "added".
std::string BrowserEdit::Mark(Row row) const {
  switch (ChangeOfRow(browser_.Index(), row)) {
    case EntryChange::kAdded:
      return row.folder() ? "new" : "added";
    case EntryChange::kRenamed:
      return "renamed";
    case EntryChange::kReplaced:
      return "replaced";
    case EntryChange::kNone:
      break;
  }
  return {};
}

// ---- The browser's side

bool TBrowserForm::HasUnsavedChanges() const {
  return edit_->HasUnsavedChanges();
}

void TBrowserForm::Tell(const std::string& text) {
  // Holds one message at a time; a later call replaces it, so the order of calls decides what the
  // user is left reading.
  outcome_ = text;
  ShowStatus();
}

// The preview, rows and tree, which draw on the index, are emptied before it is closed, so nothing
// on screen still refers to its entries.
void TBrowserForm::ReleaseArchive() {
  ClearPreview();
  rows_.clear();
  Entries->SetItemCount(0);
  Folders->Clear();
  index_.Close();
}

// Changes the caption alone; the contents follow with ShowArchive.
void TBrowserForm::ShowOther(const std::string& archive) {
  const std::string name = DisplayText(ExtractFileName(archive));
  SetCaption(name + " - Tamwick");
}

// The folder shown stays shown while it is there, and so does the filter; the order too.
void TBrowserForm::ShowArchive(const std::string& archive, const std::vector<StagedEntry>* staged,
                               const std::string& folderKey) {
  ClearPreview();
  const OpenStatus status = staged ? index_.OpenStaged(archive, *staged) : index_.Open(archive);
  Folders->Clear();
  // On failure the list and tree stay empty, so no rows of the earlier archive remain beside the
  // message.
  if (status != OpenStatus::kOk) {
    rows_.clear();
    Entries->SetItemCount(0);
    return Tell("Cannot show " + DisplayText(archive) + ": " +
                UnusableReason(status, index_.problem()));
  }
  const Row top[] = {Row::Folder(browser::kTopFolder)};
  archiveTotals_ = index_.TotalsOf(top);
  Folders->AddNode(TTreeView::kNone, browser::kTopFolder, DisplayText(ExtractFileName(archive)),
                   !index_.Subfolders(browser::kTopFolder).empty());
  // The filter's text is read before OpenFolder and put back afterwards, so it outlasts the change
  // of folder.
  const std::string filter = Filter->Text();
  // A folder that is gone, for instance because it was just deleted or renamed, falls back to the
  // top.
  OpenFolder(index_.FolderAt(folderKey).value_or(browser::kTopFolder));
  if (filter.empty()) return;
  // clearing_ is set around the change of text, and ApplyFilter is then called once, directly.
  clearing_ = true;
  Filter->SetText(filter);
  clearing_ = false;
  ApplyFilter();
}

// True means the caller must not go on; the reason has then been told already.
bool TBrowserForm::RefusedWhileUnsaved(const char* what) {
  if (!HasUnsavedChanges()) return false;
  Tell(std::string("Save or undo the changes first: ") + what +
       " reads the archive as it is saved.");
  return true;
}

}  // namespace tamwick

/*
 * Compares the browsed archive with another archive or a folder in the background and turns the
 * findings into list rows, colours, tree captions, status text and previews. Begin clears the last
 * result and starts the task; Finished then builds view_ and otherSide_, and a non-null view_ is
 * what switches the State column, the row functions and the side-by-side panes on. PickRows fills
 * others_, whose positions are the item numbers that OtherCell, OtherRowColor and ShowOtherPreview
 * take, so it has to run before them. In a comparison the other source is the first, old side and
 * the browsed archive the second, new side.
 */
#include "app/browser_compare.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "app/browser_form.h"
#include "browser/preview.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {

using browser::CompareView;
using browser::EntryId;
using browser::Finding;
using browser::FolderId;
using browser::Row;

namespace {

// A row of their own at the bottom right, beside the status line, and two panes over the
// preview for the two sides of a changed file.
const TControlRow kCompareControls[] = {
    {.Name = "CompareWith",
     .Kind = Make<TButton>,
     .Left = 8,
     .Top = 630,
     .Width = 90,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Compare with\u2026",
     .TabOrder = 9},
    {.Name = "CompareFolder",
     .Kind = Make<TButton>,
     .Left = 102,
     .Top = 630,
     .Width = 90,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "With folder\u2026",
     .TabOrder = 10},
    {.Name = "OnlyDifferences",
     .Kind = Make<TCheckBox>,
     .Left = 196,
     .Top = 630,
     .Width = 120,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Only differences",
     .TabOrder = 11},
    {.Name = "ExtractDifferences",
     .Kind = Make<TButton>,
     .Left = 320,
     .Top = 630,
     .Width = 130,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Extract differences\u2026",
     .TabOrder = 12},
    {.Name = "OtherText",
     .Kind = Make<TMemo>,
     .Left = 624,
     .Top = 94,
     .Width = 302,
     .Height = 441,
     .Anchors = akLeft | akTop | akBottom,
     .TabOrder = 13,
     .ReadOnly = true,
     .ScrollBars = ssBoth,
     .Monospace = true,
     .WantReturns = false,
     .AccessibleName = "The other side"},
    {.Name = "ThisText",
     .Kind = Make<TMemo>,
     .Left = 930,
     .Top = 94,
     .Width = 302,
     .Height = 441,
     .Anchors = akTop | akRight | akBottom,
     .TabOrder = 14,
     .ReadOnly = true,
     .ScrollBars = ssBoth,
     .Monospace = true,
     .WantReturns = false,
     .AccessibleName = "This archive's side"},
    {.Name = "OtherPicture",
     .Kind = Make<TImage>,
     .Left = 624,
     .Top = 94,
     .Width = 302,
     .Height = 441,
     .Anchors = akLeft | akTop | akBottom,
     .AccessibleName = "The other side's picture"},
    {.Name = "ThisPicture",
     .Kind = Make<TImage>,
     .Left = 930,
     .Top = 94,
     .Width = 302,
     .Height = 441,
     .Anchors = akTop | akRight | akBottom,
     .AccessibleName = "This archive's picture"},
};

// Finished appends this column and Reset cuts it off again, so it is in the list just while a
// comparison is shown.
const TListColumn kStateColumnShown = {.Caption = "State", .Width = 180};

// How often the count of a running comparison is shown again.
constexpr int kProgressMs = 100;
// The part of each side a text's lines are lined up in, and how far the first differing byte
// is looked for.
constexpr std::size_t kTextBytes = 256 * 1024;
// ShowFirstDifference reads both sides in pieces of this size, so at most 1 MiB of each is in
// memory at a time during the search; 64 such pieces make up kScanBytes.
constexpr std::size_t kScanWindow = 1 << 20;
constexpr std::uint64_t kScanBytes = 64ull << 20;
// How much of each side the hex panes show, counted from the start they share.
constexpr std::size_t kHexBytes = 256;

// Readable on a light list and a dark one.
constexpr TColor kAddedColor{34, 139, 34};
constexpr TColor kRemovedColor{200, 40, 40};
constexpr TColor kChangedColor{200, 120, 0};
constexpr TColor kMovedColor{140, 70, 200};
constexpr TColor kNotComparedColor{128, 128, 128};

// No value means the row keeps the list's ordinary colour. The three states in which a file was
// not fully compared share one grey, returned after the switch.
std::optional<TColor> ColorOf(CompareState state) {
  switch (state) {
    case CompareState::kSame:
      return std::nullopt;
    case CompareState::kAdded:
      return kAddedColor;
    case CompareState::kRemoved:
      return kRemovedColor;
    case CompareState::kChanged:
      return kChangedColor;
    case CompareState::kMoved:
      return kMovedColor;
    case CompareState::kRefused:
    case CompareState::kIncomplete:
    case CompareState::kUnreadable:
      break;
  }
  return kNotComparedColor;
}

// Tells whether a path contains the filter text, ignoring case. The lambda takes unsigned char
// because tolower is undefined for negative values, which the bytes of non-ASCII letters may be
// where char is signed.
bool Holds(const std::string& name, const std::string& text) {
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::string a = name, b = text;
  std::transform(a.begin(), a.end(), a.begin(), lower);
  std::transform(b.begin(), b.end(), b.begin(), lower);
  return a.find(b) != std::string::npos;
}

// Carries a finding over into the form ChangedEntries takes, for ExtractDifferencesClick.
CompareDifference DifferenceOf(const Finding& finding) {
  CompareDifference d;
  d.state = finding.state;
  d.name = finding.name;
  d.oldName = finding.oldName;
  d.oldSize = finding.oldSize;
  d.newSize = finding.newSize;
  d.side = finding.side;
  d.entry = finding.entry;
  return d;
}

}  // namespace

// The span points at a constant table that lasts as long as the program, so callers may keep it.
// The names in the table are those the constructor looks the controls up by, so a name must change
// in both places.
std::span<const TControlRow> CompareRows() {
  return kCompareControls;
}

// The form must already hold the controls of CompareRows when this runs, since each is fetched
// from it by name. The handlers set below capture this, so the object has to stay at its address
// while they can fire.
BrowserCompare::BrowserCompare(TBrowserForm& form, ProgramJobs& jobs)
    : CompareWith(form.Control<TButton>("CompareWith")),
      CompareFolder(form.Control<TButton>("CompareFolder")),
      OnlyDifferences(form.Control<TCheckBox>("OnlyDifferences")),
      ExtractDifferences(form.Control<TButton>("ExtractDifferences")),
      OtherText(form.Control<TMemo>("OtherText")),
      ThisText(form.Control<TMemo>("ThisText")),
      OtherPicture(form.Control<TImage>("OtherPicture")),
      ThisPicture(form.Control<TImage>("ThisPicture")),
      SelectOther(new TOpenDialog(&form)),
      SelectOtherFolder(new TFolderDialog(&form)),
      form_(form),
      jobs_(jobs),
      SelectTarget(new TFolderDialog(&form)) {
  SelectOther->SetFilter("TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*");
  SelectOther->SetDefaultExt("rwd");
  SelectOther->SetOptions(ofHideReadOnly | ofFileMustExist | ofPathMustExist);
  SelectOther->SetRememberedAs("folder.compareWith");
  SelectOtherFolder->SetTitle("Compare with folder");
  SelectTarget->SetTitle("Extract the differences to folder");
  CompareWith->OnClick = [this](TObject* sender) { CompareWithClick(sender); };
  CompareFolder->OnClick = [this](TObject* sender) { CompareFolderClick(sender); };
  ExtractDifferences->OnClick = [this](TObject* sender) { ExtractDifferencesClick(sender); };
  // The handler has nothing to store: PickRows reads the box itself when the rows are shown again.
  OnlyDifferences->OnClick = [this](TObject*) { form_.ShowRowsAgain(); };
  progressTimer_.OnTimer = [this](TObject*) { ShowProgress(); };
  // Both need findings to work on, so they stay off until ShowOwnControls sees a view_.
  OnlyDifferences->SetEnabled(false);
  ExtractDifferences->SetEnabled(false);
  HidePreview();
}

// Members are destroyed in reverse order of declaration, so task_, declared last, goes first,
// while the view, the progress and the other members its closures use still exist. Keep it last in
// the class.
BrowserCompare::~BrowserCompare() = default;

// ---- Starting and stopping

void BrowserCompare::CompareWithClick(TObject*) {
  // One button both starts and stops. running_ is cleared before ShowOwnControls because the
  // caption is chosen from it, and since Begin has already dropped the earlier findings, the
  // status afterwards is just the outcome text.
  if (Running()) {
    task_.Cancel();
    running_ = false;
    progressTimer_.Stop();
    ShowOwnControls();
    outcome_ = "Comparison stopped.";
    return form_.ShowStatus();
  }
  // Asked before the dialog opens, so that nobody picks a file for a comparison that is then
  // refused. Start asks again because it can also be called directly.
  if (form_.RefusedWhileUnsaved("comparing")) return;
  if (SelectOther->Execute() && SelectOther->Files().Count() > 0) Start(SelectOther->Files()[0]);
}

void BrowserCompare::CompareFolderClick(TObject*) {
  if (Running() || form_.RefusedWhileUnsaved("comparing")) return;
  // Filled in just when no folder is set, so an earlier choice is kept.
  if (SelectOtherFolder->Folder().empty()) {
    // Where Extract all would put the archive's files beside it.
    SelectOtherFolder->SetFolder(ParentFolder(TargetForArchive(form_.ArchivePath()).folder));
  }
  if (SelectOtherFolder->Execute()) Start(SelectOtherFolder->Folder());
}

void BrowserCompare::Start(const std::string& other) {
  // What is compared is the archive as saved.
  if (form_.RefusedWhileUnsaved("comparing") || form_.ArchivePath().empty()) return;
  Begin(other);
}

// Shown() has to be read before Reset, which drops view_ and with it the answer. Rows on screen
// that came from the old findings are shown again at once, because others_ is empty from here on.
void BrowserCompare::Begin(const std::string& other) {
  const bool wasShown = Shown();
  Reset();
  if (wasShown) form_.ShowRowsAgain();
  other_ = other;
  // A new counter for each run: a cancelled task may still hold the old one through its captured
  // pointer, and its counts must not turn up in the new run's status.
  progress_ = std::make_shared<browser::CompareProgress>();
  CompareRequest request;
  // This order gives the states their meaning: kRemoved is a file that just the other source has,
  // and oldSize is the size on that side.
  request.first = other;
  request.second = form_.ArchivePath();
  request.caseInsensitive = kHostRules.windows;
  request.jobs = DefaultJobs();
  // The worker uses its own copies of the request and the progress pointer, and a findings object
  // made for this run. Finished changes controls and members, so it is not called here but handed
  // to Finish as a closure.
  task_.Start([this, request, progress = progress_](std::stop_token stop) {
    auto findings = std::make_shared<browser::CompareFindings>(stop, progress);
    const CompareSummary summary = CompareSources(request, *findings);
    return TBackgroundTask::Finish([this, findings, summary] { Finished(findings, summary); });
  });
  // progress_ is set before this, which StatusText relies on: it reads the counter whenever
  // running_ is true.
  running_ = true;
  ShowOwnControls();
  progressTimer_.Start(kProgressMs);
  form_.ShowStatus();
}

// Each tick starts the timer for the next one, so the chain ends by itself at the first tick after
// running_ is cleared.
void BrowserCompare::ShowProgress() {
  if (!Running()) return;
  form_.ShowStatus();
  progressTimer_.Start(kProgressMs);
}

void BrowserCompare::Finished(std::shared_ptr<browser::CompareFindings> findings,
                              CompareSummary summary) {
  // Cleared first, because ShowOwnControls and StatusText both judge by it. If a source was
  // unusable, view_ stays null as Reset left it, and outcome_ alone carries the reason.
  running_ = false;
  progressTimer_.Stop();
  if (!summary.unusable.empty()) {
    outcome_ = "Not compared: " + summary.unusable;
  } else {
    // The findings are moved out of the shared object, which is not read again after this.
    view_ = std::make_unique<CompareView>(form_.Index(), other_, summary.firstIsArchive,
                                          std::move(findings->found));
    otherSide_ = std::make_unique<browser::OtherSide>(other_, summary.firstIsArchive);
    std::vector<TListColumn> columns = form_.Entries->Columns();
    // Cutting the list at kStateColumn before appending puts the new column at exactly that index,
    // the one OtherCell switches on, and keeps a second State column from building up.
    columns.resize(kStateColumn);
    columns.push_back(kStateColumnShown);
    form_.Entries->SetColumns(columns);
    // Has to follow the setting of view_, since NodeText gives plain names without one.
    ShowTreeStates();
  }
  ShowOwnControls();
  form_.ShowRowsAgain();
}

// Brings the controls and members back to the state before a comparison, apart from other_, which
// StatusText mentions just while running or shown. It does not show the rows again; Begin does
// that itself where needed.
void BrowserCompare::Reset() {
  task_.Cancel();
  running_ = false;
  progressTimer_.Stop();
  // Remembered before view_ goes: the column and the tree captions were altered only if there was
  // a view.
  const bool wasShown = view_ != nullptr;
  view_.reset();
  otherSide_.reset();
  // These are pointers to rows that view_ handed out, so they must not outlast it.
  others_.clear();
  outcome_.clear();
  if (wasShown) {
    std::vector<TListColumn> columns = form_.Entries->Columns();
    columns.resize(kStateColumn);
    form_.Entries->SetColumns(columns);
    // With view_ gone, NodeText returns the bare name, so this same call takes the summaries off
    // the tree again.
    ShowTreeStates();
  }
  // Quietly: the rows are the caller's to show, of an archive perhaps just opened.
  const TNotifyEvent shown = std::exchange(OnlyDifferences->OnClick, {});
  OnlyDifferences->SetChecked(false);
  OnlyDifferences->OnClick = shown;
  ShowOwnControls();
}

// Works out the whole state of the buttons from running_, view_ and jobs_, so it has to be called
// after a change to running_ or view_.
void BrowserCompare::ShowOwnControls() {
  CompareWith->SetCaption(Running() ? "Stop" : "Compare with\u2026");
  CompareFolder->SetEnabled(!Running());
  OnlyDifferences->SetEnabled(Shown());
  ExtractDifferences->SetEnabled(Shown() && !jobs_.Running());
}

// Takes the jobs' state from the caller instead of asking jobs_, but still needs findings to be
// shown.
void BrowserCompare::SetJobsEnabled(bool enabled) {
  ExtractDifferences->SetEnabled(enabled && Shown());
}

std::string BrowserCompare::StatusText() const {
  const std::string name = DisplayText(ExtractFileName(other_));
  if (Running()) {
    // Relaxed loads are enough because the numbers are just displayed and guard no other data; the
    // two may come from slightly different moments. A total of 0 means that it is not known yet,
    // so no count is shown. Otherwise the text reads like "Comparing with b.rwd: 120 of 900
    // compared".
    const std::uint64_t of = progress_->of.load(std::memory_order_relaxed);
    if (of == 0) return "Comparing with " + name + "\u2026";
    return "Comparing with " + name + ": " +
           browser::Grouped(progress_->done.load(std::memory_order_relaxed)) + " of " +
           browser::Grouped(of) + " compared";
  }
  std::string text;
  if (view_) {
    const std::string summary = browser::SummaryText(view_->Overall());
    text = "Compared with " + name + ": " + (summary.empty() ? "no differences" : summary);
  }
  // The outcome follows the summary when there is one, as in "Compared with b.rwd: no differences.
  // No differences to extract.", and stands alone after a stopped or failed comparison.
  if (!outcome_.empty()) text += (text.empty() ? "" : ". ") + outcome_;
  return text;
}

// ---- The rows

void BrowserCompare::PickRows(std::vector<Row>& rows, FolderId folder, const std::string& filter) {
  // Emptied before anything else, so that without a view OtherRowCount gives 0 and no row of an
  // earlier listing is left.
  others_.clear();
  if (!view_) return;
  if (OnlyDifferences->Checked()) {
    std::erase_if(rows, [this](Row row) { return !view_->Differs(row); });
  }
  // Without a filter the rows belong to the folder shown; with one they are searched for through
  // the whole comparison. The filter "TEX" keeps "maps/Textures.txt", as Holds ignores case. The
  // check box has no effect on these rows.
  if (filter.empty()) {
    others_ = view_->OtherRows(folder);
    return;
  }
  for (const browser::OtherRow* row : view_->AllOtherRows()) {
    if (Holds(view_->FindingAt(row->finding).name, filter)) others_.push_back(row);
  }
}

std::string BrowserCompare::StateText(Row row) const {
  if (!view_) return {};
  return row.folder() ? view_->FolderText(row.id()) : view_->EntryText(row.id());
}

// The item is counted from the first of the other source's rows, not from the top of the list. A
// number out of range gives an empty cell. The size is filled in for kRemoved alone; in other
// states it stays blank.
std::string BrowserCompare::OtherCell(std::size_t item, int column) const {
  if (!view_ || item >= others_.size()) return {};
  const browser::OtherRow& row = *others_[item];
  const Finding& finding = view_->FindingAt(row.finding);
  switch (column) {
    case kNameColumn:
      return row.shown;
    case kSizeColumn:
      return finding.state == CompareState::kRemoved ? std::to_string(finding.oldSize) : "";
    case kTypeColumn:
      return DisplayText(browser::OtherSide::TypeOf(finding.name));
    case kStateColumn:
      return view_->OtherText(row);
    default:
      return {};
  }
}

// A folder has no single state, so it takes the colour of a change as soon as the view says it
// differs. An entry without a state stays uncoloured.
std::optional<TColor> BrowserCompare::RowColor(Row row) const {
  if (!view_) return std::nullopt;
  if (row.folder()) {
    return view_->Differs(row) ? std::optional<TColor>(kChangedColor) : std::nullopt;
  }
  const std::optional<CompareState> state = view_->StateOf(row.id());
  return state ? ColorOf(*state) : std::nullopt;
}

std::optional<TColor> BrowserCompare::OtherRowColor(std::size_t item) const {
  if (!view_ || item >= others_.size()) return std::nullopt;
  return ColorOf(view_->FindingAt(others_[item]->finding).state);
}

// If FolderText gave "2 changed" for the folder "maps", the node would read "maps (2 changed)"; an
// empty summary leaves the name alone.
std::string BrowserCompare::NodeText(FolderId folder, const std::string& name) const {
  if (!view_) return name;
  const std::string summary = view_->FolderText(folder);
  return summary.empty() ? name : name + " (" + summary + ")";
}

// Each caption is built from the index's name and not from the node's present text, so repeated
// calls do not pile up summaries. Folders without a node are skipped, and the top one goes by the
// archive's file name.
void BrowserCompare::ShowTreeStates() {
  const browser::ArchiveIndex& index = form_.Index();
  for (FolderId folder = 0; folder < index.folderCount(); ++folder) {
    if (!form_.Folders->HasNode(folder)) continue;
    const std::string name = folder == browser::kTopFolder
                                 ? DisplayText(ExtractFileName(index.path()))
                                 : index.FolderName(folder);
    form_.Folders->SetNodeText(folder, NodeText(folder, name));
  }
}

// ---- The preview

void BrowserCompare::HidePreview() {
  // The contents are dropped as well as hidden, so no old text or picture reappears when a pane is
  // next made visible. The form's own preview is left as it is; bringing it back is up to the
  // caller.
  for (TControl* pane :
       std::initializer_list<TControl*>{OtherText, ThisText, OtherPicture, ThisPicture}) {
    pane->SetVisible(false);
  }
  OtherText->SetText("");
  ThisText->SetText("");
  OtherPicture->Clear();
  ThisPicture->Clear();
}

bool BrowserCompare::ShowPreview(EntryId id) {
  if (!view_) return false;
  const Finding* finding = view_->FindingOf(id);
  // Other states, kMoved among them, are left to the browser's own preview, as are entries without
  // a finding.
  if (finding == nullptr || finding->state != CompareState::kChanged) return false;
  return ShowSideBySide(id, finding->name);
}

// The kind is decided from this archive's side alone, and the other side is then decoded the same
// way. If the other side cannot be read as text or picture, the switch is left with a reason in
// problem, and false goes back before the form's own preview has been hidden.
bool BrowserCompare::ShowSideBySide(EntryId id, const std::string& otherPath) {
  const browser::ArchiveIndex& index = form_.Index();
  const std::string head = index.ReadBytes(id, 0, browser::kClassifyBytes);
  const browser::PreviewLimits limits;
  std::string problem;
  switch (browser::ClassifyPreview(head, index.Type(id))) {
    case browser::PreviewKind::kText: {
      const std::optional<std::string> first = otherSide_->Read(otherPath, 0, kTextBytes, problem);
      if (!first) break;
      const std::string second = index.ReadBytes(id, 0, kTextBytes);
      // The other side's full size is not asked for: a read that fills all 262,144 bytes is taken
      // as a sign that the text may go on.
      ShowTexts(*first, second, index.Size(id) > kTextBytes || first->size() >= kTextBytes);
      return true;
    }
    case browser::PreviewKind::kImage: {
      const std::optional<std::string> first =
          otherSide_->Read(otherPath, 0, limits.imageBytes, problem);
      if (!first) break;
      ShowPictures(id, *first, otherPath, index.ReadBytes(id, 0, limits.imageBytes));
      return true;
    }
    case browser::PreviewKind::kHex:
      ShowFirstDifference(id, otherPath);
      return true;
  }
  form_.ShowNote("Changed; the other side cannot be read: " + problem);
  return false;
}

void BrowserCompare::ShowTexts(const std::string& first, const std::string& second, bool cut) {
  // Both sides are turned into UTF-8 first, so lines are compared as decoded text and not as raw
  // bytes. The first side goes left, which is where the other source is shown throughout.
  const browser::SideBySide lined =
      browser::LineUp(browser::DecodeText(first, false, {.textBytes = kTextBytes}).utf8,
                      browser::DecodeText(second, false, {.textBytes = kTextBytes}).utf8);
  form_.Preview->SetVisible(false);
  OtherText->SetText(lined.left);
  ThisText->SetText(lined.right);
  OtherText->SetVisible(true);
  ThisText->SetVisible(true);
  form_.ShowNote("Text: " + std::to_string(lined.changedLines) + " changed lines marked" +
                 (cut ? " in their starts" : "") + "; " + DisplayText(ExtractFileName(other_)) +
                 " on the left");
}

void BrowserCompare::ShowPictures(EntryId id, const std::string& first,
                                  const std::string& otherPath, const std::string& second) {
  // Each side is decoded by the type of its own name, as the two need not agree.
  const browser::ImagePreview left =
      browser::DecodeImage(first, browser::OtherSide::TypeOf(otherPath));
  const browser::ImagePreview right = browser::DecodeImage(second, form_.Index().Type(id));
  form_.Preview->SetVisible(false);
  const auto show = [](TImage* image, const browser::ImagePreview& picture) {
    image->SetVisible(true);
    image->SetPicture(int(picture.shownWidth), int(picture.shownHeight), picture.rgba);
  };
  show(OtherPicture, left);
  show(ThisPicture, right);
  // The note gives the picture's own dimensions, as in "640 × 480", whereas the pane is given the
  // shown ones. A picture without pixels is reported as not decoded.
  const auto sides = [](const browser::ImagePreview& picture) {
    return picture.rgba
               ? std::to_string(picture.width) + " \u00d7 " + std::to_string(picture.height)
               : "not decoded";
  };
  form_.ShowNote("Pictures: " + sides(left) + " on the left in " +
                 DisplayText(ExtractFileName(other_)) + ", " + sides(right) + " here");
}

void BrowserCompare::ShowFirstDifference(EntryId id, const std::string& otherPath) {
  const browser::ArchiveIndex& index = form_.Index();
  // ShowPreview has already made sure that this entry has a finding, so the pointer is not tested
  // again.
  const Finding& finding = *view_->FindingOf(id);
  const std::uint64_t shorter = std::min<std::uint64_t>(finding.oldSize, index.Size(id));
  // If the common part is equal, the first difference lies where the shorter side ends: with 100
  // and 120 bytes, at byte 100.
  std::uint64_t at = shorter;
  std::string problem;
  for (std::uint64_t offset = 0; offset < std::min(shorter, kScanBytes); offset += kScanWindow) {
    const std::optional<std::string> first =
        otherSide_->Read(otherPath, offset, kScanWindow, problem);
    if (!first) break;
    const std::string second = index.ReadBytes(id, offset, kScanWindow);
    if (const std::optional<std::uint64_t> differs = browser::FirstDifference(*first, second)) {
      // FirstDifference counts from the start of the window, so the offset is added: position 5 in
      // the second window is byte 1,048,581. The limit keeps the result from passing the end of
      // the shorter side.
      at = std::min(shorter, offset + *differs);
      break;
    }
  }
  // Both panes start at the same byte, so their lines match and the mark stands at the same place
  // in each.
  const std::uint64_t start = browser::HexStart(at);
  const std::string second = index.ReadBytes(id, start, kHexBytes);
  const std::string first = otherSide_->Read(otherPath, start, kHexBytes, problem).value_or("");
  form_.Preview->SetVisible(false);
  OtherText->SetText(browser::HexAround(first, start, at));
  ThisText->SetText(browser::HexAround(second, start, at));
  OtherText->SetVisible(true);
  ThisText->SetVisible(true);
  // Room enough for the longest value: "0x", 16 digits and the closing null take 19 characters.
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(at));
  form_.ShowNote("Bytes: the first difference at byte " + browser::Grouped(at) + " (" + hex +
                 "), marked >; " + DisplayText(ExtractFileName(other_)) + " on the left");
}

// A file only the other source has: its text or picture on the left, where its side goes.
void BrowserCompare::ShowOtherPreview(std::size_t item) {
  if (!view_ || item >= others_.size()) return;
  const Finding& finding = view_->FindingAt(others_[item]->finding);
  std::string note =
      "Only in " + DisplayText(ExtractFileName(other_)) + ": " + view_->OtherText(*others_[item]);
  std::string problem;
  // Content is read for kRemoved alone; in other states, or when the read fails, there is just the
  // note. One read up to the picture limit serves both kinds, and DecodeText then cuts a text down
  // to kTextBytes.
  const std::optional<std::string> bytes =
      finding.state == CompareState::kRemoved
          ? otherSide_->Read(finding.name, 0, browser::PreviewLimits{}.imageBytes, problem)
          : std::nullopt;
  const std::string type = browser::OtherSide::TypeOf(finding.name);
  if (!bytes) return form_.ShowNote(note);
  switch (
      browser::ClassifyPreview(std::string_view(*bytes).substr(0, browser::kClassifyBytes), type)) {
    case browser::PreviewKind::kText:
      OtherText->SetText(browser::DecodeText(*bytes, false, {.textBytes = kTextBytes}).utf8);
      OtherText->SetVisible(true);
      break;
    case browser::PreviewKind::kImage: {
      const browser::ImagePreview picture = browser::DecodeImage(*bytes, type);
      OtherPicture->SetPicture(int(picture.shownWidth), int(picture.shownHeight), picture.rgba);
      OtherPicture->SetVisible(true);
      break;
    }
    case browser::PreviewKind::kHex:
      // Returns before the form's preview is hidden, because no pane on the left has been filled.
      return form_.ShowNote(note);
  }
  form_.Preview->SetVisible(false);
  form_.ShowNote(note + "; on the left");
}

// ---- Extract differences

void BrowserCompare::ExtractDifferencesClick(TObject*) {
  // Tested here too, although the button is normally disabled in these cases.
  if (!view_ || jobs_.Running()) return;
  ChangedEntries changed;
  for (std::size_t at = 0; at < view_->findingCount(); ++at) {
    // Findings of every state are handed over without sorting; what counts as extractable is
    // decided by ChangedEntries, so its count can be 0 even when there are findings.
    changed.Difference(DifferenceOf(view_->FindingAt(static_cast<std::uint32_t>(at))));
  }
  if (changed.count() == 0) {
    outcome_ = "No differences to extract.";
    return form_.ShowStatus();
  }
  // The browser's own extraction folder is just a first suggestion; a folder chosen here before is
  // kept.
  if (SelectTarget->Folder().empty()) SelectTarget->SetFolder(form_.SelectFolder->Folder());
  if (!SelectTarget->Execute()) return;
  std::string target = SelectTarget->Folder();
  // The folder gets a final separator unless it has one, so on a host that uses "/" both
  // "/tmp/out" and "/tmp/out/" become "/tmp/out/".
  if (target.empty() || target.back() != kHostRules.separator) target += kHostRules.separator;
  BatchRequest request;
  request.archives = {form_.ArchivePath()};
  request.rule = TargetRule::kIntoFolder;
  request.folder = target;
  // The request holds just the address of this local object, so it must not be used once this
  // function has returned.
  request.selection = &changed;
  form_.ShowExtracted(jobs_.Extract(request, false), target);
}

}  // namespace tamwick

/*
 * Runs the window that shows one archive as a tree of folders, a list of rows and a preview, all
 * read from index_. Open loads the index and goes on to OpenFolder; a folder, a filter or a return
 * to either reaches the list through ShowRows, which fills rows_, sorts it, sets the item count
 * and empties the preview. The list then asks for cells by item number: those below rows_.size()
 * are this archive's, those from there on belong to the comparison. A selection leads to
 * ShowPreview, and the actions leave their outcome in outcome_ for ShowStatus to print.
 */
#include "app/browser_form.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "app/browser_compare.h"
#include "app/browser_edit.h"
#include "app/browser_recent.h"
#include "archive/check/archive_check.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"
#include "sysutils/plural.h"

namespace tamwick {

using browser::EntryId;
using browser::EntryStatus;
using browser::FolderId;
using browser::Row;

namespace {

// The size the table below is laid out against: the preview's right edge, 624 + 608 = 1232, leaves
// a margin of 8 in 1240, and the status line ends at 663 + 18 = 681 of 687. A change here has to
// be matched by the rows anchored to the right or the bottom.
const TFormLayout kForm{.Caption = "Tamwick",
                        .Left = 120,
                        .Top = 80,
                        .ClientWidth = 1240,
                        .ClientHeight = 687,
                        .OwnWindow = true};

// The folders, the list and the preview side by side, between bars that move the room between
// them; the preview grows with the window. It opens wide enough for a hex row of 16 bytes and
// its text at the design's font.
const TControlRow kControls[] = {
    {.Name = "Filter",
     .Kind = Make<TEdit>,
     .Left = 8,
     .Top = 8,
     .Width = 200,
     .Height = 24,
     .Caption = "Filter",
     .TabOrder = 2},
    {.Name = "ExtractSelected",
     .Kind = Make<TButton>,
     .Left = 216,
     .Top = 8,
     .Width = 120,
     .Height = 25,
     .Caption = "Extract selected\u2026",
     .TabOrder = 3},
    {.Name = "ExtractAll",
     .Kind = Make<TButton>,
     .Left = 344,
     .Top = 8,
     .Width = 95,
     .Height = 25,
     .Caption = "Extract all\u2026",
     .TabOrder = 4},
    {.Name = "Test",
     .Kind = Make<TButton>,
     .Left = 447,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Caption = "Test",
     .TabOrder = 5},
    {.Name = "Repack",
     .Kind = Make<TButton>,
     .Left = 530,
     .Top = 8,
     .Width = 85,
     .Height = 25,
     .Caption = "Repack\u2026",
     .TabOrder = 6},
    {.Name = "Back",
     .Kind = Make<TButton>,
     .Left = 8,
     .Top = 40,
     .Width = 32,
     .Height = 24,
     .Caption = "\u2190",
     .TabOrder = 16,
     .AccessibleName = "Back"},
    {.Name = "Forward",
     .Kind = Make<TButton>,
     .Left = 44,
     .Top = 40,
     .Width = 32,
     .Height = 24,
     .Caption = "\u2192",
     .TabOrder = 17,
     .AccessibleName = "Forward"},
    {.Name = "Up",
     .Kind = Make<TButton>,
     .Left = 80,
     .Top = 40,
     .Width = 32,
     .Height = 24,
     .Caption = "\u2191",
     .TabOrder = 18,
     .AccessibleName = "Up"},
    {.Name = "Location",
     .Kind = Make<TEdit>,
     .Left = 120,
     .Top = 40,
     .Width = 496,
     .Height = 24,
     .Anchors = akLeft | akTop,
     .Caption = "Folder in the archive",
     .TabOrder = 15},
    {.Name = "Folders",
     .Kind = Make<TTreeView>,
     .Left = 8,
     .Top = 72,
     .Width = 200,
     .Height = 496,
     .Anchors = akLeft | akTop | akBottom,
     .TabOrder = 0,
     .AccessibleName = "Folders"},
    {.Name = "FoldersBar",
     .Kind = Make<TSplitter>,
     .Left = 208,
     .Top = 72,
     .Width = 8,
     .Height = 496,
     .Anchors = akLeft | akTop | akBottom,
     .AccessibleName = "Between folders and entries"},
    {.Name = "Entries",
     .Kind = Make<TListView>,
     .Left = 216,
     .Top = 72,
     .Width = 400,
     .Height = 496,
     .Anchors = akLeft | akTop | akBottom,
     .TabOrder = 1,
     .AccessibleName = "Entries"},
    {.Name = "PreviewBar",
     .Kind = Make<TSplitter>,
     .Left = 616,
     .Top = 72,
     .Width = 8,
     .Height = 496,
     .Anchors = akLeft | akTop | akBottom,
     .AccessibleName = "Between entries and preview"},
    {.Name = "PreviewNote",
     .Kind = Make<TLabel>,
     .Left = 624,
     .Top = 74,
     .Width = 608,
     .Height = 16,
     .Anchors = akLeft | akTop | akRight,
     .AutoSize = false,
     .AccessibleName = "About the preview"},
    {.Name = "Preview",
     .Kind = Make<TMemo>,
     .Left = 624,
     .Top = 94,
     .Width = 608,
     .Height = 441,
     .Anchors = akLeft | akTop | akRight | akBottom,
     .TabOrder = 7,
     .ReadOnly = true,
     .ScrollBars = ssBoth,
     .Monospace = true,
     .WantReturns = false,
     .AccessibleName = "Preview"},
    {.Name = "Picture",
     .Kind = Make<TImage>,
     .Left = 624,
     .Top = 94,
     .Width = 608,
     .Height = 441,
     .Anchors = akLeft | akTop | akRight | akBottom,
     .AccessibleName = "Picture"},
    {.Name = "More",
     .Kind = Make<TButton>,
     .Left = 624,
     .Top = 543,
     .Width = 75,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "More\u2026",
     .TabOrder = 8},
    // Find in files: a button below the preview, and a pane below the tree and the list that
    // appears when it is opened (the two make room for it).
    {.Name = "FindInFiles",
     .Kind = Make<TButton>,
     .Left = 623,
     .Top = 8,
     .Width = 110,
     .Height = 25,
     .Anchors = akLeft | akTop,
     .Caption = "Find in files\u2026"},
    {.Name = "FindText",
     .Kind = Make<TEdit>,
     .Left = 8,
     .Top = 376,
     .Width = 160,
     .Height = 24,
     .Anchors = akLeft | akBottom,
     .Caption = "Find in files"},
    {.Name = "FindStart",
     .Kind = Make<TButton>,
     .Left = 172,
     .Top = 376,
     .Width = 50,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Find"},
    {.Name = "FindCase",
     .Kind = Make<TCheckBox>,
     .Left = 8,
     .Top = 404,
     .Width = 90,
     .Height = 20,
     .Anchors = akLeft | akBottom,
     .Caption = "Ignore case"},
    {.Name = "FindWord",
     .Kind = Make<TCheckBox>,
     .Left = 102,
     .Top = 404,
     .Width = 90,
     .Height = 20,
     .Anchors = akLeft | akBottom,
     .Caption = "Whole word"},
    {.Name = "FindHex",
     .Kind = Make<TCheckBox>,
     .Left = 196,
     .Top = 404,
     .Width = 50,
     .Height = 20,
     .Anchors = akLeft | akBottom,
     .Caption = "Hex"},
    {.Name = "FindStop",
     .Kind = Make<TButton>,
     .Left = 226,
     .Top = 376,
     .Width = 50,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Stop"},
    {.Name = "FindClose",
     .Kind = Make<TButton>,
     .Left = 280,
     .Top = 376,
     .Width = 55,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Close"},
    {.Name = "FindCount",
     .Kind = Make<TLabel>,
     .Left = 254,
     .Top = 406,
     .Width = 362,
     .Height = 16,
     .Anchors = akLeft | akBottom,
     .AutoSize = false,
     .AccessibleName = "Hits found"},
    {.Name = "FindResults",
     .Kind = Make<TListView>,
     .Left = 8,
     .Top = 430,
     .Width = 608,
     .Height = 138,
     .Anchors = akLeft | akBottom,
     .AccessibleName = "Hits"},
    // The player, where the preview is, for a sound.
    {.Name = "Play",
     .Kind = Make<TButton>,
     .Left = 1074,
     .Top = 40,
     .Width = 75,
     .Height = 25,
     .Anchors = akTop | akRight,
     .Caption = "Play"},
    {.Name = "SoundStop",
     .Kind = Make<TButton>,
     .Left = 1157,
     .Top = 40,
     .Width = 75,
     .Height = 25,
     .Anchors = akTop | akRight,
     .Caption = "Stop",
     .AccessibleName = "Stop the sound"},
    {.Name = "SoundTime",
     .Kind = Make<TLabel>,
     .Left = 944,
     .Top = 44,
     .Width = 122,
     .Height = 16,
     .Anchors = akTop | akRight,
     .AutoSize = false,
     .AccessibleName = "Position and length"},
    {.Name = "Seek",
     .Kind = Make<TTrackBar>,
     .Left = 624,
     .Top = 94,
     .Width = 608,
     .Height = 30,
     .Anchors = akLeft | akTop | akRight,
     .AccessibleName = "Position"},
    {.Name = "VolumeLabel",
     .Kind = Make<TLabel>,
     .Left = 624,
     .Top = 137,
     .Width = 56,
     .Height = 16,
     .Anchors = akLeft | akTop,
     .Caption = "Volume",
     .AutoSize = false},
    {.Name = "Volume",
     .Kind = Make<TTrackBar>,
     .Left = 684,
     .Top = 130,
     .Width = 548,
     .Height = 30,
     .Anchors = akLeft | akTop | akRight,
     .AccessibleName = "Volume"},
    {.Name = "Status",
     .Kind = Make<TLabel>,
     .Left = 8,
     .Top = 663,
     .Width = 1224,
     .Height = 18,
     .Anchors = akLeft | akRight | akBottom,
     .AutoSize = false,
     .AccessibleName = "Status"},
};

// The hex view reads no further than this to show a hit: its rows would be too many to hold.
constexpr std::uint64_t kMostHexForHit = std::uint64_t{16} << 20;

// The tree and the list end here while the find pane is open below them (568 without it).
constexpr int kBottomOverFind = 368;
// The bottom of the tree, the bars and the list in the table, 72 + 496. It has to follow those
// rows: ConnectFind takes the difference, 568 - 368 = 200, as the room the find pane needs, and
// the pane's first row starts at 376, 8 below the shortened list.
constexpr int kBottomAlone = 568;

// The order counts: a column's number is what CellText is asked with and what picks its key in
// kSortKeys.
const std::vector<TListColumn> kColumns = {
    {.Caption = "Name", .Width = 190},
    {.Caption = "Size", .Width = 70, .AlignRight = true, .Widest = "1023.9 KiB"},
    {.Caption = "Type", .Width = 90},
    {.Caption = "Offset", .Width = 80, .AlignRight = true},
};
// One key for each of kColumns, in the same order. SortRows indexes this with sortColumn_
// unchecked, and ColumnClick keeps that in range by turning away a column past kOffsetColumn.
constexpr browser::SortKey kSortKeys[] = {browser::SortKey::kName, browser::SortKey::kSize,
                                          browser::SortKey::kType, browser::SortKey::kOffset};

// What the list keeps where the screen has no room for the preview's width: its columns' worth.
constexpr int kLeastListWidth = 240;

// The rows whose texts the columns are first sized to: about those a window shows.
constexpr int kFittedRows = 100;

// The browser's own rows, then those of editing and of comparing.
std::span<const TControlRow> BrowserRows() {
  // Built at the first call and kept for good, because the span returned owns nothing: a local
  // vector would be gone before the form read its rows.
  static const std::vector<TControlRow> rows = [] {
    std::vector<TControlRow> all = WithEditRows(kControls);
    const std::span<const TControlRow> compare = CompareRows();
    all.insert(all.end(), compare.begin(), compare.end());
    const std::span<const TControlRow> recent = RecentRows();
    all.insert(all.end(), recent.begin(), recent.end());
    return all;
  }();
  return rows;
}

// Filtering two million names takes a second or two: it waits until typing pauses.
constexpr int kFilterPauseMs = 250;

// Adds the separator only where it is lacking, so a folder that already ends in one is not given
// two. An empty folder comes out as the separator alone.
std::string WithSeparator(const std::string& folder) {
  if (!folder.empty() && folder.back() == kHostRules.separator) return folder;
  return folder + kHostRules.separator;
}

// Goes by way of u8string because string() would give the path in the system's code page on
// Windows, while the texts here are UTF-8.
std::string FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The way back from FromPath: the char8_t string tells the path that its bytes are UTF-8, where a
// plain std::string would be read in the code page on Windows.
std::filesystem::path ToPath(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// What an entry the engine would not extract whole is marked with in the Type column.
std::string Marking(const browser::ArchiveIndex& index, EntryId id) {
  switch (index.Status(id)) {
    case EntryStatus::kRefused:
      return "refused: " + index.Reason(id);
    case EntryStatus::kCutShort:
      return "incomplete: " + index.Reason(id);
    case EntryStatus::kWhole:
    case EntryStatus::kFolder:
      break;
  }
  // Only whole entries and folders get here. The dot is put on for FileTypeName, so an entry with
  // an empty type is looked up as a lone dot.
  return FileTypeName("." + index.Type(id));
}

// Drags unpack into a fresh folder: nothing there can be asked about, and no progress is shown;
// what went wrong is told in the status line.
class DragHost : public ExtractHost, public BatchHost {
 public:
  // One object plays both parts: the batch asks it for the host of the extraction and gets the
  // same object back.
  ExtractHost& Extraction() override { return *this; }
  void Log(const std::string&) override {}
  void BeginArchive(const std::string&) override {}
  void BadArchive(BadArchiveKind, const std::string&, const std::string&) override {}
  void SetRange(std::int32_t, std::uint64_t) override {}
  void EntryStarted(const EntryInHand&) override {}
  // Answered at once and without a window, since DragOut is waiting for the unpacking before it
  // can hand over its files.
  OverwriteAnswer AskOverwrite(const std::string&, std::optional<FileTime>) override {
    return OverwriteAnswer::kNo;
  }
  void Failure(const ExtractFailure&) override {}
  bool EntryDone() override { return false; }
  bool Pulse() override { return false; }
  void EndArchive() override {}
};

}  // namespace

// A name beside the archive that no file has yet. With "game.rwd" the stem is "game" and the rest
// ".rwd", giving "game-repacked.rwd"; where that exists, "game-repacked-2.rwd", then 3 and on. An
// archive without an extension gets ".rwd".
std::string RepackedName(const std::string& archive) {
  const std::string stem = ChangeFileExt(archive, "");
  std::string ext = archive.substr(stem.size());
  if (ext.empty()) ext = ".rwd";
  std::string name = stem + "-repacked" + ext;
  std::error_code error;
  // The overload with an error code does not throw; a check that fails answers false, which ends
  // the loop with the name in hand.
  for (int n = 2; std::filesystem::exists(ToPath(name), error); ++n) {
    name = stem + "-repacked-" + std::to_string(n) + ext;
  }
  return name;
}

// The base class makes the controls from the table, and Control then finds each by its name, so
// the names here have to match the table's. The body makes the helpers and joins the events to
// them; its order matters where one step uses what another made.
TBrowserForm::TBrowserForm(ProgramJobs& jobs)
    : TForm(kForm, BrowserRows()),
      Filter(Control<TEdit>("Filter")),
      Folders(Control<TTreeView>("Folders")),
      Entries(Control<TListView>("Entries")),
      PreviewNote(Control<TLabel>("PreviewNote")),
      Preview(Control<TMemo>("Preview")),
      Picture(Control<TImage>("Picture")),
      More(Control<TButton>("More")),
      ExtractSelected(Control<TButton>("ExtractSelected")),
      ExtractAll(Control<TButton>("ExtractAll")),
      Test(Control<TButton>("Test")),
      Repack(Control<TButton>("Repack")),
      Status(Control<TLabel>("Status")),
      Location(Control<TEdit>("Location")),
      Back(Control<TButton>("Back")),
      Forward(Control<TButton>("Forward")),
      Up(Control<TButton>("Up")),
      FoldersBar(Control<TSplitter>("FoldersBar")),
      PreviewBar(Control<TSplitter>("PreviewBar")),
      SelectFolder(new TFolderDialog(this)),
      jobs_(jobs),
      SelectChanged(new TFolderDialog(this)),
      location_(
          *Location, *Back, *Forward, *Up, index_, [this](FolderId folder) { OpenFolder(folder); },
          [this] { GoUp(); },
          [this](const std::string& text) {
            outcome_ = text;
            ShowStatus();
          }),
      find_(*this, index_),
      player_(*this) {
  // Made before the rest: ClearPreview, ShowStatus and ShowRows call through compare_ without
  // testing it, and ClearPreview already runs further down in this constructor.
  compare_ = std::make_unique<BrowserCompare>(*this, jobs);
  SelectFolder->SetTitle("Extract to folder");
  SelectChanged->SetTitle("Repack from folder");
  SelectChanged->SetRememberedAs("folder.repackFrom");
  Entries->SetColumns(kColumns);
  // Texts are asked for as they are needed and read straight from rows_, so whatever reorders or
  // replaces rows_ has to call SetItemCount afterwards, as ShowRows and ColumnClick do.
  Entries->OnData = [this](int item, int column) { return CellText(item, column); };
  Entries->OnIcon = [this](int item) { return IconOf(item); };
  Entries->OnHint = [this](int item, int column) { return HintOf(item, column); };
  Entries->OnColumnClick = [this](int column) { ColumnClick(column); };
  Entries->OnRowColor = [this](int item) { return RowColor(item); };
  Entries->OnSelectItem = [this](TObject*) { SelectionChanged(); };
  Entries->OnActivate = [this](int item) { Activate(item); };
  Entries->OnDragOut = [this] { return DragOut(); };
  Folders->OnExpanding = [this](TTreeView::Node node) { FillFolderNode(node); };
  Folders->OnChange = [this](TObject*) {
    // A node's number is its folder's id. OpenFolder selects the node itself, and without the flag
    // that selection would come back here and open the same folder again from within.
    if (!selectingNode_ && Folders->Selected() != TTreeView::kNone) {
      OpenFolder(FolderId(Folders->Selected()));
    }
  };
  Filter->OnChange = [this](TObject*) { FilterChanged(); };
  // Typing starts this timer through FilterChanged; the filtering itself is done when it fires.
  filterTimer_.OnTimer = [this](TObject*) { ApplyFilter(); };
  ExtractSelected->OnClick = [this](TObject* sender) { ExtractSelectedClick(sender); };
  ExtractAll->OnClick = [this](TObject* sender) { ExtractAllClick(sender); };
  Test->OnClick = [this](TObject* sender) { TestClick(sender); };
  Repack->OnClick = [this](TObject* sender) { RepackClick(sender); };
  More->OnClick = [this](TObject* sender) { MoreClick(sender); };
  AddShortCut({.Key = 'F', .Ctrl = true}, [this](TObject*) { Filter->SetFocus(); });
  AddShortCut({.Key = 'A', .Ctrl = true}, [this](TObject*) {
    Entries->SelectAll();
    // Called outright, so that the preview and the status line follow whether or not SelectAll
    // reports the selection itself.
    SelectionChanged();
  });
  AddShortCut({.Key = vkEscape}, [this](TObject*) { ClearFilter(); });
  AddShortCut({.Key = vkBack}, [this](TObject*) { GoUp(); });
  ConnectPlaces();
  edit_ = std::make_unique<BrowserEdit>(*this, jobs);
  // Closing the window asks the same question as opening another archive does in Open: staged
  // changes may hold either back.
  OnCloseQuery = [this] { return edit_->MayLeave(); };
  ConnectFind();
  ConnectPlayer();
  // Puts the form in its empty state, with the picture and More hidden and the note asking for a
  // file, before any archive is open.
  ClearPreview();
  Menu = new TPopupMenu(this);
  Own(Menu);
  Entries->OnContextPopup = [this](int item, int x, int y) {
    // A negative item is the empty part of the list. On a row the menu is for the whole selection,
    // not just the row under the pointer; rows only the compared source has are left out by
    // SelectedRows, so that target can be empty.
    if (item < 0) return PopupMenu({MenuTarget::kEmptyList, {}}, x, y);
    PopupMenu({MenuTarget::kRows, SelectedRows()}, x, y);
  };
  Folders->OnContextPopup = [this](TTreeView::Node node, int x, int y) {
    if (node == TTreeView::kNone) return;
    PopupMenu({MenuTarget::kNode, {Row::Folder(FolderId(node))}}, x, y);
  };
  AddMenuGroup([this](const MenuTarget& target, std::vector<TMenuItem>& items) {
    StandardItems(target, items);
  });
  AddMenuGroup([this](const MenuTarget& target, std::vector<TMenuItem>& items) {
    EntryItems(target, items);
  });
  // Comes after edit_ is made, because the staging built in it holds a reference to *edit_.
  MakeEditsFromOutside();
  // Open and the destructor both use recent_ without testing it, so it has to exist by the end of
  // the constructor.
  recent_ = std::make_unique<BrowserRecent>(*this);
}

void TBrowserForm::ConnectFind() {
  FindInFiles = Control<TButton>("FindInFiles");
  FindInFiles->OnClick = [this](TObject*) { find_.Open(); };
  find_.OnShown = [this](bool shown) {
    // Each edge is scaled before the subtraction, so the room is the distance between the two
    // edges as they are rounded on the screen: 200 at the design's scale. The same amount is taken
    // off when the pane opens and given back when it closes, which brings the three controls back
    // to where they were.
    const int room = Scaled(kBottomAlone) - Scaled(kBottomOverFind);
    const TRect change{0, 0, 0, shown ? -room : room};
    MoveControls({{Folders, change}, {FoldersBar, change}, {Entries, change}});
    // The controls that had the focus go with the pane, so it is handed to the list.
    if (!shown) Entries->SetFocus();
  };
  find_.OnChoose = [this](const SearchHit& hit) { ShowHit(hit); };
  AddShortCut({.Key = 'F', .Ctrl = true, .Shift = true}, [this](TObject*) { find_.Open(); });
  AddShortCut({.Key = vkF3}, [this](TObject*) { find_.Next(); });
  AddShortCut({.Key = vkF3, .Shift = true}, [this](TObject*) { find_.Previous(); });
}

void TBrowserForm::ConnectPlayer() {
  player_.OnOpened = [this](bool playable, const std::string& note) {
    // The answer to an Offer that ShowPreview made. A sound that plays needs only its note, the
    // text box having been hidden already.
    if (playable) return ShowNote(note);
    // Not a sound after all: its bytes are shown.
    Preview->SetVisible(true);
    // preview_ was read before the sound was offered and is still there, so the fallback needs no
    // second reading. The player's reason is joined to the note it already has.
    preview_->note += (preview_->note.empty() ? "" : "; ") + note;
    ShowPreviewed();
  };
  player_.OnNote = [this](const std::string& note) { ShowNote(note); };
  // Space plays and pauses where the focus is on the list or the player (a button or a check
  // box keeps it, a text box types it).
  AddShortCut({.Key = vkSpace}, [this](TObject*) {
    const TControl* focused = nullptr;
    for (TControl* control :
         std::initializer_list<TControl*>{Entries, player_.Seek, player_.Volume})
      if (control->Focused()) focused = control;
    // The key reaches this handler for the window as a whole; with the focus anywhere but on these
    // three controls nothing happens.
    if (focused != nullptr) player_.TogglePlay();
  });
}

void TBrowserForm::Closed() {
  // Ends what would go on without the window: the search on its thread and, through ClearPreview,
  // the sound and a picture still being decoded.
  find_.Stop();
  ClearPreview();
}

// Up, Back and Forward by their keys; the panes as the window or a bar resizes them.
void TBrowserForm::ConnectPlaces() {
  AddShortCut({.Key = vkUp, .Alt = true}, [this](TObject*) { GoUp(); });
  AddShortCut({.Key = vkLeft, .Alt = true}, [this](TObject*) { location_.GoBack(); });
  AddShortCut({.Key = vkRight, .Alt = true}, [this](TObject*) { location_.GoForward(); });
  OnResize = [this](TObject*) {
    // In this order, since FitPanes may widen the preview and FitHexRows measures it to choose
    // between 16 and 8 bytes a row.
    FitPanes();
    FitHexRows();
  };
  // Moving a bar changes the preview's width too, so the rows are measured again; FitPanes is left
  // out, as it would undo what was just dragged.
  for (TSplitter* bar : {FoldersBar, PreviewBar}) bar->OnMoved = [this](TObject*) { FitHexRows(); };
}

TBrowserForm::~TBrowserForm() {
  // Done in the body, while the controls and the other members are still alive: they are destroyed
  // only after it ends.
  recent_->KeepLayout();
}

bool TBrowserForm::Open(const std::string& archive, std::string& problem) {
  // Asked before the index is touched, as index_.Open puts another archive in place of the one the
  // changes belong to. On this path and on a failed opening, `problem` holds the reason and the
  // tree and list are not refilled.
  if (!edit_->MayLeave()) {
    problem = "the changes to " + DisplayText(index_.path()) + " are not saved";
    return false;
  }
  const OpenStatus status = index_.Open(archive);
  if (status != OpenStatus::kOk) {
    problem = UnusableReason(status, index_.problem());
    return false;
  }
  // From here on the archive is known to be readable, so one that failed to open does not get into
  // the recent list.
  AddRecentArchive(archive);
  const std::string name = DisplayText(ExtractFileName(archive));
  SetCaption(name + " - Tamwick");
  SelectFolder->SetFolder(ParentFolder(ExtractFilePath(archive)));
  const Row top[] = {Row::Folder(browser::kTopFolder)};
  // Counted once for the whole archive and kept: ShowStatus prints it at every change of
  // selection. It has to come before OpenFolder, which ends in ShowStatus.
  archiveTotals_ = index_.TotalsOf(top);
  // Before the nodes are added, since FillFolderNode asks compare_ for their texts and would get
  // those of the last comparison.
  compare_->Reset();
  Folders->Clear();
  // The root carries the archive's file name in place of a folder name. It is also where
  // EnsureNode's climb through the parents ends, so it has to be there before OpenFolder.
  Folders->AddNode(TTreeView::kNone, browser::kTopFolder, name,
                   !index_.Subfolders(browser::kTopFolder).empty());
  // The places visited belong to the last archive. Cleared before OpenFolder, which reports the
  // top folder as the first place of this one.
  location_.Reset();
  OpenFolder(browser::kTopFolder);
  // Needs the rows that OpenFolder has just shown to measure. Widths kept from an earlier window
  // are not overridden.
  if (!recent_->KeepsColumns()) Entries->FitColumns(kFittedRows);
  ShowStatus();
  watch_->ForgetAll();
  edit_->Opened(archive);
  return true;
}

// ---- The tree

void TBrowserForm::FillFolderNode(TTreeView::Node node) {
  // Adds one level when a node is expanded, its number being the folder's id. The last argument
  // says whether a subfolder has folders of its own, so it can be offered for opening before its
  // children are added.
  for (const FolderId sub : index_.Subfolders(FolderId(node))) {
    Folders->AddNode(node, sub, compare_->NodeText(sub, index_.FolderName(sub)),
                     !index_.Subfolders(sub).empty());
  }
}

// A node is added when its parent is first opened: opening the parents makes it.
void TBrowserForm::EnsureNode(FolderId folder) {
  // Climbs to the nearest parent that has a node, then expands downwards on the way back. For
  // a/b/c with only a in the tree: the calls go c, b, a; expanding a adds b, and expanding b adds
  // c. Open puts in the top folder, which ends the climb.
  if (Folders->HasNode(folder)) return;
  EnsureNode(index_.Parent(folder));
  Folders->Expand(index_.Parent(folder));
}

// The one way into a folder, whether it was chosen in the tree, the list, the location box or by
// going up. It brings the tree, the filter, the rows and the location into step.
void TBrowserForm::OpenFolder(FolderId folder) {
  EnsureNode(folder);
  // Set before the rows are shown, because ShowRows hands folder_ to the comparison and ShowStatus
  // names it.
  folder_ = folder;
  Folders->Expand(folder);
  selectingNode_ = true;
  Folders->Select(folder);
  selectingNode_ = false;
  filterTimer_.Stop();
  if (!Filter->Text().empty()) {
    // The flag keeps FilterChanged from answering the emptied box; with filtered rows in the list
    // it would build the folder's rows here and ShowRows would do it again below.
    clearing_ = true;
    Filter->SetText("");
    clearing_ = false;
  }
  ShowRows(index_.Children(folder), false);
  location_.Shown(folder);
}

void TBrowserForm::GoUp() {
  // With a filter in the box, even one not applied yet, the first step up only drops it and goes
  // back to the folder it was typed in; the next one goes to the parent. At the top folder nothing
  // happens.
  if (filtered_ || !Filter->Text().empty()) return ClearFilter();
  if (folder_ != browser::kTopFolder) OpenFolder(index_.Parent(folder_));
}

// ---- The list

void TBrowserForm::ShowRows(std::vector<Row> rows, bool filtered) {
  // The order is needed: the rows are sorted before the comparison picks its own to go with them,
  // and the count is set only after that, since it includes the picked ones. The preview is
  // emptied because the item numbers now stand for other rows.
  rows_ = std::move(rows);
  filtered_ = filtered;
  // The outcome of an action lasts until the list is filled anew. An action that does both has to
  // set outcome_ after this.
  outcome_.clear();
  SortRows();
  // The comparison gets the filter's text so that its extra rows obey the same filter; an empty
  // text means the rows of folder_.
  compare_->PickRows(rows_, folder_, filtered ? Filter->Text() : std::string());
  Entries->SetItemCount(ItemCount());
  ClearPreview();
  ShowStatus();
}

void TBrowserForm::ShowRowsAgain() {
  // Matches are looked up again in the index instead of being reused, so a change in it since then
  // shows.
  if (filtered_) return ApplyFilter();
  ShowRows(index_.Children(folder_), false);
}

// The rows of this archive, then those of a source it is compared with that this one lacks.
int TBrowserForm::ItemCount() const {
  // With 5 rows here and 2 in the source alone the count is 7: items 0 to 4 are rows_, and items 5
  // and 6 are the comparison's rows 0 and 1. Each method given an item has to tell the two ranges
  // apart before it reads rows_.
  return static_cast<int>(rows_.size() + compare_->OtherRowCount());
}

void TBrowserForm::SortRows() {
  // A negative sortColumn_ means no column was chosen, and the rows stay in the order the index
  // gave them.
  if (sortColumn_ >= 0) index_.Sort(rows_, kSortKeys[sortColumn_], descending_);
}

// A click on the column sorted by turns the order round; on another, sorts by it.
void TBrowserForm::ColumnClick(int column) {
  if (column < 0 || column > kOffsetColumn) return;
  // Worked out before sortColumn_ changes, since it compares with the column sorted until now.
  // Clicks on Size, Size, Name give ascending, descending, ascending.
  descending_ = column == sortColumn_ && !descending_;
  sortColumn_ = column;
  Entries->SetSortIndicator(column, descending_);
  SortRows();
  // The steps of ShowRows without fetching the rows again; outcome_ is left alone, so the last
  // action's message survives a sorting.
  compare_->PickRows(rows_, folder_, filtered_ ? Filter->Text() : std::string());
  Entries->SetItemCount(ItemCount());
  ClearPreview();
  ShowStatus();
}

std::string TBrowserForm::CellText(int item, int column) const {
  if (item < 0) return {};
  // The size is compared first because an item past rows_ is a row of the compared source, counted
  // from 0 there.
  if (static_cast<std::size_t>(item) >= rows_.size()) {
    return compare_->OtherCell(static_cast<std::size_t>(item) - rows_.size(), column);
  }
  const Row row = rows_[item];
  if (column == kStateColumn) return compare_->StateText(row);
  // Asked for only where it is shown; the other columns have no place for it.
  const std::string mark = column == kTypeColumn ? edit_->Mark(row) : std::string();
  if (row.folder()) {
    return column == kNameColumn   ? index_.FolderName(row.id())
           : column == kTypeColumn ? (mark.empty() ? "folder" : "folder, " + mark)
                                   : "";
  }
  switch (column) {
    case kNameColumn:
      // A filter searches the whole archive, so matches are shown with their path: the name alone
      // would not tell two files in different folders apart.
      return filtered_ ? index_.ShownPath(row.id()) : index_.ShownName(row.id());
    case kSizeColumn:
      return SizeText(index_.Size(row.id()));
    case kTypeColumn: {
      const std::string type = Marking(index_, row.id());
      // The type and the mark are joined by a comma only when both are there; otherwise the one
      // that has text stands alone.
      return mark.empty() ? type : type.empty() ? mark : type + ", " + mark;
    }
    case kOffsetColumn:
      // Bytes still to come from a file have no place in the archive yet.
      if (!index_.SourceOf(row.id()).empty()) return {};
      return std::to_string(index_.Offset(row.id()));
    default:
      return {};
  }
}

TFileIcon TBrowserForm::IconOf(int item) const {
  // Rows of the compared source get an empty icon, as index_ has no entry to name them by.
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return {};
  const Row row = rows_[item];
  if (row.folder()) return {.Kind = TFileIcon::kFolder, .Name = {}};
  return {.Kind = TFileIcon::kFile, .Name = index_.ShownName(row.id())};
}

// A size's exact count of bytes; any other cell's tip is its whole text.
std::string TBrowserForm::HintOf(int item, int column) const {
  const bool size = column == kSizeColumn && item >= 0 &&
                    static_cast<std::size_t>(item) < rows_.size() && !rows_[item].folder();
  return size ? Plural(index_.Size(rows_[item].id()), "byte", "bytes") : std::string();
}

std::optional<TColor> TBrowserForm::RowColor(int item) const {
  if (item < 0) return std::nullopt;
  if (static_cast<std::size_t>(item) >= rows_.size()) {
    return compare_->OtherRowColor(static_cast<std::size_t>(item) - rows_.size());
  }
  // The comparison's colour wins over that of an edit. No value from either leaves the row
  // uncoloured.
  if (std::optional<TColor> compared = compare_->RowColor(rows_[item])) return compared;
  return edit_->RowColor(rows_[item]);
}

// Enter (or a double click) on a folder opens it; on a file, previews it (again, after a test
// showed its findings there) and opens it in its program.
void TBrowserForm::Activate(int item) {
  // A row only the compared source has is passed over: there is no entry of this archive behind it
  // to open.
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return;
  const Row row = rows_[item];
  if (row.folder()) return OpenFolder(row.id());
  ShowPreview(row.id());
  OpenInProgram(row.id(), false);
}

std::vector<Row> TBrowserForm::SelectedRows() const {
  std::vector<Row> rows;
  // Items of the compared source are dropped, so what is extracted, dragged or counted is this
  // archive's alone. The result can therefore be empty while the list has a selection, a case
  // SelectionChanged looks for.
  for (const int item : Entries->Selected()) {
    if (item >= 0 && static_cast<std::size_t>(item) < rows_.size()) rows.push_back(rows_[item]);
  }
  return rows;
}

void TBrowserForm::SelectionChanged() {
  const std::vector<Row> rows = SelectedRows();
  const std::vector<int> items = Entries->Selected();
  if (rows.size() == 1 && !rows.front().folder()) {
    // A file already in the preview is not read again, which keeps the hex pages added with More
    // and a sound that is playing.
    if (!preview_ || previewed_ != rows.front().id()) ShowPreview(rows.front().id());
  } else if (rows.empty() && items.size() == 1) {
    ClearPreview();
    // One item is selected and yet no row of this archive, so its number lies past rows_ and the
    // subtraction gives its place among the comparison's rows.
    compare_->ShowOtherPreview(static_cast<std::size_t>(items.front()) - rows_.size());
  } else {
    ClearPreview();
  }
  ShowStatus();
}

void TBrowserForm::ShowStatus() {
  // Puts the whole line together anew at each call from what is held in the form, so a caller
  // changes the state first, often outcome_, and then calls this.
  std::string text =
      Plural(archiveTotals_.entries, "file", "files") + ", " + SizeText(archiveTotals_.bytes);
  if (filtered_) text += "; " + Plural(rows_.size(), "match", "matches");
  if (!filtered_) text += "; in " + LocationText(index_, folder_);
  const std::vector<Row> selected = SelectedRows();
  if (!selected.empty()) {
    // A selected folder stands for what it contains, so the two counts can differ: one folder of
    // 12 files reads as 1 selected (12 files, and their size).
    const browser::Totals totals = index_.TotalsOf(selected);
    text += "; " + std::to_string(selected.size()) + " selected (" +
            Plural(totals.entries, "file", "files") + ", " + SizeText(totals.bytes) + ")";
  }
  // A directory that breaks off part way still shows what it held; the status line says so.
  if (!index_.problem().empty()) text += ". The directory breaks off: " + index_.problem();
  if (!outcome_.empty()) text += ". " + outcome_;
  if (const std::string compared = compare_->StatusText(); !compared.empty()) {
    text += ". " + compared;
  }
  Status->SetCaption(text);
}

// ---- The filter

void TBrowserForm::FilterChanged() {
  if (clearing_) return;
  // An emptied box needs no search and is answered at once; the timer is stopped first, so a
  // filter typed just before cannot fire afterwards.
  if (Filter->Text().empty()) {
    filterTimer_.Stop();
    if (filtered_) ShowRows(index_.Children(folder_), false);
    return;
  }
  // Each change starts the wait over, so a word typed quickly is searched for once, 250 ms after
  // its last letter.
  filterTimer_.Start(kFilterPauseMs);
}

void TBrowserForm::ApplyFilter() {
  // ShowRowsAgain comes here without the timer, perhaps while it is still running; stopped, it
  // does not repeat the same search.
  filterTimer_.Stop();
  const std::string text = Filter->Text();
  if (text.empty()) return ShowRows(index_.Children(folder_), false);
  std::vector<Row> rows;
  // The filter gives entries only, so a filtered list holds files by their ids and no rows made
  // for folders.
  for (const EntryId id : index_.Filter(text)) rows.push_back(Row::Entry(id));
  ShowRows(std::move(rows), true);
}

void TBrowserForm::ClearFilter() {
  // Text typed but not applied yet goes with the timer, and the rows, still the folder's, are left
  // as they are with their selection and preview.
  filterTimer_.Stop();
  clearing_ = true;
  Filter->SetText("");
  clearing_ = false;
  if (filtered_) ShowRows(index_.Children(folder_), false);
}

// ---- The preview

void TBrowserForm::ClearPreview() {
  player_.Clear();
  // Has to come before preview_ is reset: the step that ends a decoding writes into *preview_ and
  // would find it empty.
  pictureDecoder_.Cancel();
  preview_.reset();
  Picture->Clear();
  Picture->SetVisible(false);
  Preview->SetVisible(true);
  Preview->SetText("");
  More->SetVisible(false);
  compare_->HidePreview();
  ShowNote("Select a file to see what it holds.");
}

void TBrowserForm::ShowNote(const std::string& note) {
  PreviewNote->SetCaption(note);
}

void TBrowserForm::ShowPreview(EntryId id, bool sounds) {
  // Starts from the empty state, so that whichever branch follows finds the text box visible, the
  // picture hidden and no sound or decoding left from the last file.
  ClearPreview();
  // While the comparison shows the file its own way, preview_ stays empty; FitHexRows and
  // MoreClick test for that before they use it.
  if (compare_->ShowPreview(id)) return;
  preview_ = browser::ReadPreview(index_, id);
  previewed_ = id;
  std::string refused;
  // A sound goes to the player, and its OnOpened, set in ConnectPlayer, finishes the work. ShowHit
  // passes false for `sounds`, because a hit has to be shown as text or bytes. When the player
  // declines with a reason, it is added to the note below.
  if (sounds && player_.Offer(index_, id, refused)) {
    Preview->SetVisible(false);
    return ShowNote("Sound, being opened\u2026");
  }
  if (!refused.empty()) preview_->note += (preview_->note.empty() ? "" : "; ") + refused;
  if (preview_->kind == browser::PreviewKind::kImage) return DecodePicture(id);
  ShowPreviewed();
}

// A picture is decoded on a thread of its own; the window goes on meanwhile.
void TBrowserForm::DecodePicture(EntryId id) {
  ShowNote("Picture, being decoded\u2026");
  // The bytes are moved into the task and the type is read before it starts, so the thread works
  // on its own data and leaves index_ and preview_ alone. Moving them also means that preview_ no
  // longer has them: another decoding needs a new ReadPreview.
  pictureDecoder_.Start([this, id, bytes = std::move(preview_->picture),
                         type = index_.Type(id)](std::stop_token) -> TBackgroundTask::Finish {
    // Shared, so that copying the function returned below does not copy the pixels.
    auto image = std::make_shared<browser::ImagePreview>(browser::DecodeImage(bytes, type));
    return [this, id, image] {
      // The result enters preview_ only in this finishing step. It can count on preview_ still
      // being the one for `id`, since ClearPreview cancels the task before it resets it.
      browser::TakeImage(index_, id, *preview_, std::move(*image));
      ShowPreviewed();
    };
  });
}

void TBrowserForm::ShowPreviewed() {
  const EntryId id = previewed_;
  std::string what;
  switch (preview_->kind) {
    case browser::PreviewKind::kText:
      // A folder's entry has no text to describe, so `what` stays empty and the note, if there is
      // one, stands by itself.
      if (index_.Status(id) == EntryStatus::kFolder) break;
      what = std::string("Text, ") + preview_->text.encoding +
             (preview_->text.cut ? ", its start" : "");
      Preview->SetText(preview_->text.utf8);
      break;
    case browser::PreviewKind::kImage:
      // The size named is the picture's own, while the pixels painted below have the shown size,
      // which is held separately.
      what = "Picture, " + std::to_string(preview_->image.width) + " \u00d7 " +
             std::to_string(preview_->image.height);
      if (preview_->image.cut) what += "; Incomplete: its bytes end before its pixels do";
      Preview->SetVisible(false);
      Picture->SetVisible(true);
      Picture->SetPicture(int(preview_->image.shownWidth), int(preview_->image.shownHeight),
                          preview_->image.rgba);
      break;
    case browser::PreviewKind::kHex:
      what = index_.SourceOf(id).empty() ? "Bytes at their places in the archive"
                                         : "Bytes of the new file";
      // Settles the length of a row before drawing. The call after it is still needed, as
      // FitHexRows draws only when the length changes.
      FitHexRows();
      ShowHexRows(0);
      break;
  }
  // The separator is left out where nothing comes before the note.
  if (!preview_->note.empty()) what += what.empty() ? preview_->note : "; " + preview_->note;
  ShowNote(what);
}

void TBrowserForm::ShowHexRows(std::size_t from) {
  const browser::HexView& hex = *preview_->hex;
  std::string text;
  // With 0 the whole view is written anew; with another number only the rows from there on are
  // added. With 256 rows shown and 256 more read, `from` is 256 and rows 256 to 511 are appended.
  for (std::size_t row = from; row < hex.rowCount(); ++row) {
    if (!text.empty()) text += '\n';
    text += hex.Row(row);
  }
  if (from == 0) {
    Preview->SetText(text);
  } else {
    Preview->AppendText(text);
  }
  // The button is there only while the entry has bytes that have not been read into the view.
  More->SetVisible(hex.HasMore());
}

// Where the window comes out narrower than its table, the list gives up room before the preview
// does, down to its least: once, so that what a person makes of the panes stays theirs.
void TBrowserForm::FitPanes() {
  if (panesFitted_) return;
  // How much narrower the preview came out than designed. With 500 in place of 608 it lacks 108,
  // and a list of 400 can give up to 160, so the bar moves left by 108; with 400 in place of 608
  // it lacks 208 and gets just the 160.
  const int shortfall = Designed(*Preview).Width - Preview->Width();
  // Returns without setting the flag, so a window that is wide enough now can still be fitted when
  // it first turns out too narrow.
  if (shortfall <= 0) return;
  panesFitted_ = true;
  const int room = Entries->Width() - Scaled(kLeastListWidth);
  if (room > 0) PreviewBar->MoveBy(-std::min(shortfall, room));
}

// 16 bytes a row where the pane shows them and their text whole, else 8.
void TBrowserForm::FitHexRows() {
  if (!preview_ || !preview_->hex || preview_->kind != browser::PreviewKind::kHex) return;
  browser::HexView& hex = *preview_->hex;
  // Measured against the width of a full row of kRowBytes, whatever length the rows have now, so
  // the view can go back to 16 when the pane widens.
  const bool wide = Preview->ColumnsShown() >= int(hex.RowWidth(browser::HexView::kRowBytes));
  const std::size_t bytes = wide ? browser::HexView::kRowBytes : browser::HexView::kNarrowRowBytes;
  // Most resizing does not cross the limit; leaving here spares the text a rewrite, which would
  // replace what is selected in it.
  if (bytes == hex.rowBytes()) return;
  hex.SetRowBytes(bytes);
  // Every row holds other bytes after the change, so the text is replaced from the first row and
  // not added to.
  if (hex.rowCount() > 0) ShowHexRows(0);
}

// The next page of the hex view, added below the rows shown.
void TBrowserForm::MoreClick(TObject*) {
  if (!preview_ || !preview_->hex || !preview_->hex->HasMore()) return;
  browser::HexView& hex = *preview_->hex;
  // Taken before Append, which raises the count: it is the number of the first new row, where
  // ShowHexRows goes on.
  const std::size_t shown = hex.rowCount();
  // A page ends on a whole row, so the rows shown stay as they are.
  hex.Append(index_.ReadBytes(previewed_, hex.nextOffset(), hex.NextSize()));
  ShowHexRows(shown);
}

// ---- Find in files

// The entry of the hit in the preview, the hit marked: its line in the text shown, else its bytes
// in the hex view (more pages read until they reach it).
void TBrowserForm::ShowHit(const SearchHit& hit) {
  // Hits count entries from 1 and the index from 0, so hit 1 is entry 0. A number below 1 is
  // turned away first, which keeps the cast to unsigned from making a huge one of it.
  if (hit.index < 1 || std::uint32_t(hit.index) > index_.entryCount()) return;
  const auto id = static_cast<EntryId>(hit.index - 1);
  // The file is kept when it is in the preview already, so stepping through several hits in one
  // file reads it once.
  if (!preview_ || previewed_ != id) ShowPreview(id, false);
  const int line = static_cast<int>(hit.line) - 1;
  if (hit.text && preview_->kind == browser::PreviewKind::kText) {
    ShowPreviewed();
    // The preview may hold only the start of a long text. A hit on a line past it falls through to
    // the hex view, which can be read on as far as the hit.
    if (line < Preview->Lines().Count()) {
      Preview->Select(line, 0, line, std::string::npos);
      return ShowNote(PreviewNote->Caption() + "; found on line " + std::to_string(hit.line));
    }
  }
  // Bytes past the text shown, or in a file that is not text.
  pictureDecoder_.Cancel();
  // The last byte of the hit: offset 100 with length 4 ends at 103. A length of 0 counts as 1,
  // since otherwise an offset of 0 would wrap round to a huge number.
  const std::uint64_t last = hit.offset + std::max<std::uint64_t>(hit.length, 1) - 1;
  if (last >= kMostHexForHit) {
    ShowPreviewed();
    return ShowNote(PreviewNote->Caption() + "; found at byte " + std::to_string(hit.offset) +
                    ", further in than the preview goes");
  }
  browser::ShowBytesUpTo(index_, id, *preview_, last);
  Picture->SetVisible(false);
  Preview->SetVisible(true);
  // Drawn before the row length is read below, because ShowPreviewed may change it between 16 and
  // 8 to fit the pane.
  ShowPreviewed();
  const browser::HexView& hex = *preview_->hex;
  const std::size_t perRow = hex.rowBytes();
  // A byte's row is its offset divided by the row length, its place in the row the remainder. A
  // hit at 30 of length 4 ends at 33: with 16 a row it runs from row 1, byte 14, to row 2, byte 1.
  // The 2 added takes in both hex digits of the last byte.
  Preview->Select(static_cast<int>(hit.offset / perRow), hex.ByteColumn(hit.offset % perRow),
                  static_cast<int>(last / perRow), hex.ByteColumn(last % perRow) + 2);
  ShowNote(PreviewNote->Caption() + "; found at byte " + std::to_string(hit.offset));
}

// ---- Actions

void TBrowserForm::SetJobsEnabled(bool enabled) {
  // Test and dragging out are not held back here: they do their work in this form and do not go
  // through jobs_.
  for (TButton* button : {ExtractSelected, ExtractAll, Repack}) button->SetEnabled(enabled);
  compare_->SetJobsEnabled(enabled);
}

// Drops from the file manager and files saved in their programs stage changes.
void TBrowserForm::MakeEditsFromOutside() {
  // Made first, since the drops and the watch both keep a reference to it and stage their changes
  // through it.
  staging_ = std::make_unique<BrowserEditStaging>(*edit_, index_);
  drops_ = std::make_unique<BrowserDrops>(*this, *staging_);
  // The question about replacing is fetched from drops_ when it is needed, so dropped files and
  // saved ones ask through the same form.
  watch_ = std::make_unique<BrowserWatch>(
      *staging_, [this]() -> TReplaceQuestionForm& { return drops_->Question(); },
      [this](const std::string& text) { Tell(text); });
  Opened().OnOpened([this](const OpenedCopy& copy) { watch_->Watch(copy.copy, copy.storedName); });
  AddMenuGroup([this](const MenuTarget&, std::vector<TMenuItem>& items) {
    // The item appears only while there are changed files that were not put back; the check is
    // made each time a menu is built.
    if (watch_->NotPutBack().empty()) return;
    items.push_back({.Caption = "Put back files changed in their programs\u2026",
                     .OnClick = [this](TObject*) { watch_->OfferNotPutBack(); }});
  });
}

bool TBrowserForm::AskTarget(std::string& targetDir) {
  // On Cancel `targetDir` is left as it was, and the caller has to stop at the false.
  if (!SelectFolder->Execute()) return false;
  targetDir = WithSeparator(SelectFolder->Folder());
  return true;
}

void TBrowserForm::ExtractRows(std::unique_ptr<EntrySelection> selection) {
  std::string target;
  // The folder is asked for last, so nobody picks one only to be told that changes are unsaved or
  // a job is running.
  if (RefusedWhileUnsaved("extracting") || jobs_.Running() || !AskTarget(target)) return;
  BatchRequest request;
  request.archives = {index_.path()};
  request.rule = TargetRule::kIntoFolder;
  request.folder = target;
  // The request only borrows the selection, which this method owns until Extract has returned. A
  // null one, from ExtractAllClick, takes the whole archive.
  request.selection = selection.get();
  ShowExtracted(jobs_.Extract(request, false), target);
}

// The outcome of an extraction, with the first file that went wrong.
void TBrowserForm::ShowExtracted(const BatchResult& result, const std::string& target) {
  std::string text;
  for (const std::string& line : OutcomeLines(result.last)) {
    text += (text.empty() ? "" : " ") + line;
  }
  // OutcomeLines has nothing to say about a plain success, so the count of files written and the
  // target are told instead.
  if (text.empty()) {
    text = "Extracted " + Plural(result.last.written, "file", "files") + " to " +
           DisplayText(target) + ".";
  }
  if (!result.firstFailure.empty()) text += " " + result.firstFailure;
  outcome_ = text;
  ShowStatus();
}

void TBrowserForm::ExtractSelectedClick(TObject*) {
  const std::vector<Row> rows = SelectedRows();
  // Also the case when only rows of the compared source are selected. Going on with an empty
  // choice is prevented here, before a folder is asked for.
  if (rows.empty()) {
    outcome_ = "Nothing selected.";
    return ShowStatus();
  }
  ExtractRows(index_.Selection(rows));
}

void TBrowserForm::ExtractAllClick(TObject*) {
  ExtractRows(nullptr);
}

// The findings are shown where the preview is, one a line, as tamwick-cli test prints them.
void TBrowserForm::TestClick(TObject*) {
  if (RefusedWhileUnsaved("Test")) return;
  // Comes before the report is written, as it empties the text box. It also resets preview_, so
  // choosing the same file afterwards reads it again and does not leave the findings standing.
  ClearPreview();
  const ArchiveCheck check = CheckArchive(index_.path(), kHostRules.windows);
  std::string text;
  for (const CheckLine& line : CheckReport(check)) text += (text.empty() ? "" : "\n") + line.text;
  outcome_ = "Test: " + CheckVerdict(check) + (check.Whole() ? " whole." : ".");
  // The verdict is the first line and the findings follow; without findings it stands alone, with
  // no empty line after it.
  Preview->SetText(text.empty() ? outcome_ : outcome_ + "\n" + text);
  ShowNote("Test");
  ShowStatus();
}

// The changed folder is asked for (first where Extract all would put the archive's files beside
// it); the new archive goes beside the old one under a name no file has.
void TBrowserForm::RepackClick(TObject*) {
  if (RefusedWhileUnsaved("Repack") || jobs_.Running()) return;
  // The suggestion is made only while the dialog has no folder yet; one chosen or remembered
  // earlier is kept.
  if (SelectChanged->Folder().empty()) {
    SelectChanged->SetFolder(ParentFolder(TargetForArchive(index_.path()).folder));
  }
  if (!SelectChanged->Execute()) return;
  RepackRequest request;
  request.original = index_.path();
  request.folder = SelectChanged->Folder();
  // The name is looked for after the dialog closes, so a file made while it was open is taken into
  // account.
  request.output = RepackedName(index_.path());
  const RepackSummary summary = jobs_.Repack(request);
  outcome_ = summary.written ? "Repacked into " + DisplayText(request.output) + "."
                             : "Not repacked: see the main window's log.";
  ShowStatus();
}

// ---- Dragging out

std::string TBrowserForm::DragFolderPath() const {
  return dragFolder_ ? dragFolder_->path() : std::string();
}

// Made with the first drag or opening; what went wrong is told in the status line.
browser::DragFolder* TBrowserForm::EnsureDragFolder() {
  // One folder serves all drags and openings of this form. A failed creation leaves dragFolder_
  // empty, so the next call tries again; the caller gets null and has to check it.
  if (dragFolder_) return dragFolder_.get();
  std::string problem;
  dragFolder_ = browser::DragFolder::Create(problem);
  if (!dragFolder_) {
    outcome_ = "No private folder to unpack into: " + problem;
    ShowStatus();
  }
  return dragFolder_.get();
}

BatchResult TBrowserForm::UnpackInto(const std::string& folder, std::span<const Row> rows) {
  // Held here until RunBatch returns, because the request keeps only the bare pointer.
  std::unique_ptr<EntrySelection> selection = index_.Selection(rows);
  BatchRequest request;
  request.archives = {index_.path()};
  request.rule = TargetRule::kIntoFolder;
  request.folder = folder;
  request.selection = selection.get();
  DragHost host;
  // Runs to its end before returning, so the files are in the folder when DragOut lists it.
  // Failures come back in the result, DragHost having passed over them.
  return RunBatch(request, host);
}

// The selected entries are unpacked into a folder of their own in the private drag folder; the
// drag carries what was made at its top.
std::vector<std::string> TBrowserForm::DragOut() {
  const std::vector<Row> rows = SelectedRows();
  // An empty list tells the caller that there is nothing to drag. It is also the answer when a
  // folder cannot be made.
  if (rows.empty() || RefusedWhileUnsaved("dragging out")) return {};
  browser::DragFolder* folder = EnsureDragFolder();
  if (folder == nullptr) return {};
  // A new folder for each drag, so files of the same name from an earlier one neither clash with
  // these nor get listed among them.
  const std::string drop = folder->NewDropFolder();
  if (drop.empty()) return {};
  const BatchResult result = UnpackInto(drop, rows);
  // A failure is told, yet the drag goes on with whatever was unpacked.
  if (!result.ok) ShowExtracted(result, drop);
  std::vector<std::string> made;
  std::error_code error;
  // Lists the top level only: a folder unpacked with its contents is carried as one item. A folder
  // that cannot be listed sets `error` and gives an empty result here.
  for (const auto& item : std::filesystem::directory_iterator(ToPath(drop), error)) {
    made.push_back(FromPath(item.path()));
  }
  return made;
}

}  // namespace tamwick

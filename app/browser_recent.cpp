/*
 * Keeps the list of recent archives and the browser's layout in the program's settings, and builds
 * the Recent menu from that list. The free functions read and write the list directly, so each
 * call sees what the last one stored. Constructing BrowserRecent applies the stored window size
 * and column widths to the form, and KeepLayout writes the current ones back for the next browser.
 */
#include "app/browser_recent.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "components/settings.h"
#include "sysutils/display_text.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;

constexpr char kRecentKey[] = "recent.archives";
constexpr char kWidthKey[] = "browser.width";
constexpr char kHeightKey[] = "browser.height";
constexpr char kColumnsKey[] = "browser.columns";

// At the top right, clear of the actions on the left.
const TControlRow kRecentControls[] = {
    {.Name = "Recent",
     .Kind = Make<TButton>,
     .Left = 259,
     .Top = 601,
     .Width = 75,
     .Height = 25,
     .Anchors = akLeft | akBottom,
     .Caption = "Recent\u2026"},
};

// Going through u8string makes the path read the text as UTF-8, whatever the system's own narrow
// encoding is.
fs::path PathOf(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Makes one archive compare equal however it was reached: "/a/b/../c.rwd" becomes "/a/c.rwd". The
// work is on the text alone, so links are not resolved. If no absolute path can be made, the name
// is returned as given.
std::string FullPath(const std::string& file) {
  std::error_code error;
  const fs::path full = fs::absolute(PathOf(file), error).lexically_normal();
  if (error) return file;
  const std::u8string text = full.u8string();
  return std::string(text.begin(), text.end());
}

// With the error code overload, a path that cannot be examined counts as absent instead of
// throwing.
bool Exists(const std::string& file) {
  std::error_code error;
  return fs::is_regular_file(PathOf(file), error);
}

// Design units from the window's pixels.
int Designed(const TForm& form, int pixels) {
  // Adding 0.5 rounds to the nearest unit: 1000 pixels at scale 1.5 are 666.67, kept as 667.
  return int(pixels / form.LayoutScale() + 0.5);
}

}  // namespace

std::vector<std::string> RecentArchives() {
  return Settings().ReadList(kRecentKey);
}

void AddRecentArchive(const std::string& archive) {
  const std::string full = FullPath(archive);
  std::vector<std::string> recent = RecentArchives();
  // Erasing before inserting moves a known archive to the front without a duplicate: A, B, C with
  // C added becomes C, A, B. The list then grows by at most one, and the resize drops the oldest.
  std::erase(recent, full);
  recent.insert(recent.begin(), full);
  if (recent.size() > kRecentArchivesKept) recent.resize(kRecentArchivesKept);
  Settings().WriteList(kRecentKey, recent);
  AddToRecentDocuments(full);
}

void ClearRecentArchives() {
  Settings().Remove(kRecentKey);
}

std::span<const TControlRow> RecentRows() {
  return kRecentControls;
}

BrowserRecent::BrowserRecent(TBrowserForm& form)
    : Recent(form.Control<TButton>("Recent")), form_(form) {
  Recent->OnClick = [this](TObject* sender) { RecentClick(sender); };
  const TSettings& settings = Settings();
  const int width = settings.ReadInt(kWidthKey, 0);
  const int height = settings.ReadInt(kHeightKey, 0);
  // Zero stands for nothing kept, and the form's size is left alone unless both values are there.
  if (width > 0 && height > 0) form.SetClientSize(form.Scaled(width), form.Scaled(height));
  std::vector<TListColumn> columns = form.Entries->Columns();
  const std::vector<std::string> widths = settings.ReadList(kColumnsKey);
  for (std::size_t i = 0; i < std::min(columns.size(), widths.size()); ++i) {
    // Text that is not a number reads as 0 and leaves that column at its own width. One usable
    // width is enough to set columnsKept_.
    if (const int kept = std::atoi(widths[i].c_str()); kept > 0) {
      columns[i].Width = kept;
      columnsKept_ = true;
    }
  }
  form.Entries->SetColumns(columns);
}

void BrowserRecent::KeepLayout() const {
  TSettings& settings = Settings();
  settings.WriteInt(kWidthKey, Designed(form_, form_.ClientWidth()));
  settings.WriteInt(kHeightKey, Designed(form_, form_.ClientHeight()));
  std::vector<std::string> widths;
  for (const int width : form_.Entries->ColumnWidths()) widths.push_back(std::to_string(width));
  settings.WriteList(kColumnsKey, widths);
}

void BrowserRecent::RecentClick(TObject*) {
  std::vector<TMenuItem> items;
  for (const std::string& archive : RecentArchives()) {
    // A missing archive is only left out of the menu; it stays in the settings and shows again
    // once the file is back.
    if (!Exists(archive)) continue;
    items.push_back({.Caption = DisplayText(archive), .OnClick = [archive](TObject*) {
                       if (TamwickMainForm != nullptr) TamwickMainForm->OpenBrowser(archive);
                     }});
  }
  if (items.empty()) items.push_back({.Caption = "No recent archives", .Enabled = false});
  items.push_back(TMenuItem::Line());
  items.push_back({.Caption = "Clear recent", .OnClick = [](TObject*) { ClearRecentArchives(); }});
  form_.Menu->Items = std::move(items);
  // Under the button, as a menu bar's menu opens.
  const int border = (form_.Width() - form_.ClientWidth()) / 2;
  const int title = form_.Height() - form_.ClientHeight() - border;
  form_.Menu->Popup(form_.Left() + border + Recent->Left(),
                    form_.Top() + title + Recent->Top() + Recent->Height());
}

}  // namespace tamwick

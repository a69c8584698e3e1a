// The browser's menu on rows, on tree nodes and on the list's empty part: gathered, group by
// group, from what each part of the browser offers for what it is asked on.
#include <string>
#include <utility>
#include <vector>

#include "app/browser_form.h"
#include "components/application.h"
#include "sysutils/display_text.h"

namespace tamwick {

using browser::EntryId;
using browser::Row;

namespace {

// The last level of a stored name: either separator ends a level.
std::string LeafOf(const std::string& storedName) {
  const std::size_t cut = storedName.find_last_of("/\\");
  return cut == std::string::npos ? storedName : storedName.substr(cut + 1);
}

}  // namespace

void TBrowserForm::PopupMenu(MenuTarget target, int x, int y) {
  std::vector<TMenuItem> items;
  for (const MenuGroup& group : menuGroups_) {
    std::vector<TMenuItem> added;
    group(target, added);
    if (added.empty()) continue;
    if (!items.empty()) items.push_back(TMenuItem::Line());
    for (TMenuItem& item : added) items.push_back(std::move(item));
  }
  Menu->Items = std::move(items);
  Menu->Popup(x, y);
}

// Open, Open with… and Extract… for what is picked; Extract all… and Test below the rows.
void TBrowserForm::StandardItems(const MenuTarget& target, std::vector<TMenuItem>& items) {
  if (target.kind == MenuTarget::kEmptyList) {
    items.push_back({.Caption = "Extract all\u2026",
                     .OnClick = [this](TObject*) { ExtractAllClick(nullptr); }});
    items.push_back({.Caption = "Test", .OnClick = [this](TObject*) { TestClick(nullptr); }});
    return;
  }
  if (target.rows.empty()) return;
  const bool one = target.rows.size() == 1;
  const Row row = target.rows.front();
  const bool jobFree = !jobs_.Running();
  if (one && row.folder()) {
    items.push_back({.Caption = "Open",
                     .ShortCut = target.kind == MenuTarget::kRows ? "Enter" : "",
                     .OnClick = [this, row](TObject*) { OpenFolder(row.id()); }});
  } else {
    items.push_back(
        {.Caption = "Open", .ShortCut = "Enter", .Enabled = one, .OnClick = [this, row](TObject*) {
           OpenInProgram(row.id(), false);
         }});
    items.push_back({.Caption = "Open with\u2026",
                     .Enabled = one,
                     .OnClick = [this, row](TObject*) { OpenInProgram(row.id(), true); }});
  }
  items.push_back(
      {.Caption = "Extract\u2026",
       .Enabled = jobFree,
       .OnClick = [this, rows = target.rows](TObject*) { ExtractRows(index_.Selection(rows)); }});
}

// The names to copy, and the properties of one row.
void TBrowserForm::EntryItems(const MenuTarget& target, std::vector<TMenuItem>& items) {
  if (target.rows.empty()) return;
  std::string names, paths;
  for (const Row row : target.rows) {
    const std::string path =
        row.folder() ? index_.FolderPath(row.id()) : index_.StoredName(row.id());
    const std::string name = row.folder() ? index_.FolderName(row.id()) : LeafOf(path);
    names += (names.empty() ? "" : "\n") + name;
    paths += (paths.empty() ? "" : "\n") + path;
  }
  items.push_back({.Caption = "Copy name",
                   .OnClick = [this, names](TObject*) { CopyText(names, "the name"); }});
  items.push_back({.Caption = "Copy path in archive", .OnClick = [this, paths](TObject*) {
                     CopyText(paths, "the path in the archive");
                   }});
  items.push_back(TMenuItem::Line());
  items.push_back(
      {.Caption = "Properties",
       .Enabled = target.rows.size() == 1,
       .OnClick = [this, row = target.rows.front()](TObject*) { ShowProperties(row); }});
}

void TBrowserForm::CopyText(const std::string& text, const std::string& what) {
  Application->SetClipboardText(text);
  outcome_ = "Copied " + what + (text.find('\n') != std::string::npos ? "s." : ".");
  ShowStatus();
}

}  // namespace tamwick

// What the program remembers of its browsers from one run to the next: the archives browsed last
// (the browser's Recent... menu, where the main window's Browse... starts), and the size of the
// browser window and of its list's columns as the last browser closed left them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "components/controls.h"
#include "components/form.h"

namespace tamwick {

class TBrowserForm;

inline constexpr int kRecentArchivesKept = 10;

// The archives browsed last, the latest first, as full paths.
std::vector<std::string> RecentArchives();
// Puts `archive` first (once), and tells the desktop's list of recent documents.
void AddRecentArchive(const std::string& archive);
void ClearRecentArchives();

// The Recent... button's row in the browser's table.
std::span<const TControlRow> RecentRows();

class BrowserRecent {
 public:
  // Gives `form` the size and column widths last kept.
  explicit BrowserRecent(TBrowserForm& form);

  TButton* Recent;

  // The recent archives that are still there, each opening a browser, and "Clear recent".
  void RecentClick(TObject* Sender);
  // Keeps the window's size and the columns' widths for the next browser.
  void KeepLayout() const;
  // Whether the columns have widths the user left them at: then an archive opened does not size
  // them to its texts.
  bool KeepsColumns() const { return columnsKept_; }

 private:
  TBrowserForm& form_;
  bool columnsKept_ = false;
};

}  // namespace tamwick

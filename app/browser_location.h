// Where a browser is: the location line above its list (the path in the archive of the folder it
// shows, into which a person may type another folder's), Back and Forward through the folders
// shown, as a web browser goes through its pages, and Up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/archive_index.h"
#include "components/controls.h"
#include "components/views.h"

namespace tamwick {

// The folder a typed path names: its levels separated by '/' or '\', as the list shows their
// names; empty, "/" or only separators name the top. None when no folder has that path.
std::optional<browser::FolderId> FolderAt(const browser::ArchiveIndex& index,
                                          std::string_view path);
// The path the location line shows for `folder`: "/" and its levels joined by '/'.
std::string LocationText(const browser::ArchiveIndex& index, browser::FolderId folder);

// The folders left by going elsewhere, and those gone back from.
class FolderHistory {
 public:
  void Clear();
  // The list went from `from` to another folder, neither back nor forward.
  void Left(browser::FolderId from);
  bool CanGoBack() const { return !back_.empty(); }
  bool CanGoForward() const { return !forward_.empty(); }
  // The folder to show instead of `current`; `current` becomes the one to come back to.
  browser::FolderId Back(browser::FolderId current);
  browser::FolderId Forward(browser::FolderId current);

 private:
  std::vector<browser::FolderId> back_, forward_;
};

class BrowserLocation {
 public:
  // The browser's location line and buttons; `go` shows a folder, `up` goes up as the browser
  // does, `say` puts a sentence in the status line.
  BrowserLocation(TEdit& line, TButton& back, TButton& forward, TButton& up,
                  const browser::ArchiveIndex& index, std::function<void(browser::FolderId)> go,
                  std::function<void()> goUp, std::function<void(const std::string&)> say);

  // A new archive: no history.
  void Reset();
  // The list shows `folder` now.
  void Shown(browser::FolderId folder);
  void GoBack();
  void GoForward();

 private:
  void Typed();
  void Travel(bool back);
  void EnableButtons();

  TEdit& line_;
  TButton& back_;
  TButton& forward_;
  const browser::ArchiveIndex& index_;
  std::function<void(browser::FolderId)> go_;
  std::function<void(const std::string&)> say_;
  FolderHistory history_;
  std::optional<browser::FolderId> shown_;
  bool travelling_ = false;  // Back or Forward is showing a folder
};

}  // namespace tamwick

/*
 * Translates between typed paths and folders, and keeps the history behind Back and Forward. The
 * location line and the buttons only ask for a folder through a callback. The history, the line's
 * text and the buttons' state follow when Shown is told which folder the list has.
 */
#include "app/browser_location.h"

#include <algorithm>
#include <utility>

#include "sysutils/display_text.h"

namespace tamwick {

using browser::FolderId;

// Descends from the top one level at a time, matching names exactly, case included. Empty levels
// are skipped, so "/a//b/" finds b inside a.
std::optional<FolderId> FolderAt(const browser::ArchiveIndex& index, std::string_view path) {
  FolderId folder = browser::kTopFolder;
  while (!path.empty()) {
    const std::size_t end = std::min(path.find_first_of("/\\"), path.size());
    const std::string_view level = path.substr(0, end);
    // The last level has no separator behind it: for "ab", `end` is 2 and removing 3 characters
    // would overrun the view.
    path.remove_prefix(std::min(end + 1, path.size()));
    if (level.empty()) continue;
    const auto subfolders = index.Subfolders(folder);
    const auto found = std::find_if(subfolders.begin(), subfolders.end(),
                                    [&](FolderId sub) { return index.FolderName(sub) == level; });
    if (found == subfolders.end()) return std::nullopt;
    folder = *found;
  }
  return folder;
}

std::string LocationText(const browser::ArchiveIndex& index, FolderId folder) {
  return "/" + index.FolderPath(folder);
}

void FolderHistory::Clear() {
  back_.clear();
  forward_.clear();
}

void FolderHistory::Left(FolderId from) {
  back_.push_back(from);
  forward_.clear();
}

// Needs CanGoBack, which Travel checks first. With 1, 2 behind and 3 current, it returns 2,
// leaving 1 behind and 3 ahead.
FolderId FolderHistory::Back(FolderId current) {
  const FolderId to = back_.back();
  back_.pop_back();
  forward_.push_back(current);
  return to;
}

FolderId FolderHistory::Forward(FolderId current) {
  const FolderId to = forward_.back();
  forward_.pop_back();
  back_.push_back(current);
  return to;
}

BrowserLocation::BrowserLocation(TEdit& line, TButton& back, TButton& forward, TButton& up,
                                 const browser::ArchiveIndex& index,
                                 std::function<void(FolderId)> go, std::function<void()> goUp,
                                 std::function<void(const std::string&)> say)
    : line_(line),
      back_(back),
      forward_(forward),
      index_(index),
      go_(std::move(go)),
      say_(std::move(say)) {
  line_.OnReturn = [this](TObject*) { Typed(); };
  back_.OnClick = [this](TObject*) { GoBack(); };
  forward_.OnClick = [this](TObject*) { GoForward(); };
  up.OnClick = [goUp = std::move(goUp)](TObject*) { goUp(); };
  EnableButtons();
}

void BrowserLocation::Reset() {
  history_.Clear();
  shown_.reset();
  EnableButtons();
}

void BrowserLocation::Shown(FolderId folder) {
  // The first folder after Reset, or the same one shown again, leaves no history. While travelling
  // the stacks have already been moved, and Left would empty the forward one.
  if (!travelling_ && shown_ && *shown_ != folder) history_.Left(*shown_);
  shown_ = folder;
  line_.SetText(LocationText(index_, folder));
  EnableButtons();
}

void BrowserLocation::GoBack() {
  Travel(true);
}

void BrowserLocation::GoForward() {
  Travel(false);
}

void BrowserLocation::Travel(bool back) {
  if (!shown_ || !(back ? history_.CanGoBack() : history_.CanGoForward())) return;
  const FolderId to = back ? history_.Back(*shown_) : history_.Forward(*shown_);
  // Shown must be called before go_ returns, since the flag holds only for that call.
  travelling_ = true;
  go_(to);
  travelling_ = false;
}

// A path that names no folder stays in the line, to be put right.
void BrowserLocation::Typed() {
  const std::string text = line_.Text();
  if (const std::optional<FolderId> folder = FolderAt(index_, text)) return go_(*folder);
  say_("No folder " + DisplayText(text) + " in the archive.");
}

void BrowserLocation::EnableButtons() {
  back_.SetEnabled(history_.CanGoBack());
  forward_.SetEnabled(history_.CanGoForward());
}

}  // namespace tamwick

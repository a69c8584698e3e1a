// Drags let go over a tree or a list: our own IDropTarget, registered for the control's window,
// takes the files a drag carries (CF_HDROP) and the tag of a list's rows (RowsFormat).
#pragma once

#include "components/win32/native.h"

#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

namespace tamwick::win32 {

// The clipboard format in which a drag of a list's rows carries the list's tag.
CLIPFORMAT RowsFormat();

// While it lives, drags onto `window` are taken while `takes` holds; what a drop carries is
// handed to `dropped` with the point let go at, in the window's client area.
class DropTaking {
 public:
  using Dropped =
      std::function<void(const std::vector<std::string>& files, const std::string& tag, POINT at)>;
  DropTaking(HWND window, std::function<bool()> takes, Dropped dropped);
  ~DropTaking();
  DropTaking(const DropTaking&) = delete;
  DropTaking& operator=(const DropTaking&) = delete;

 private:
  HWND window_;
  IDropTarget* target_ = nullptr;
};

// The drop target that a DropTaking registered for `window`, or null: what a test hands a data
// object to, as OLE does when a drag is let go over the window.
IDropTarget* DropTargetOf(HWND window);

}  // namespace tamwick::win32

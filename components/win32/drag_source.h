// Dragging local files out of a window: what Explorer and other programs take from a drag,
// CF_HDROP through DoDragDrop.
#pragma once

#include "components/win32/native.h"

#include <ole2.h>

#include <string>
#include <vector>

namespace tamwick::win32 {

// Runs the system's drag of `files` from where the mouse is until it is dropped or given up,
// offering a copy. A drag of a list's rows carries the list's `tag` too. Returns once the drag
// is over.
void DragFiles(const std::vector<std::string>& files, const std::string& tag = {});

// The data that such a drag carries, one reference held by the caller: for a test's drop.
IDataObject* NewFileData(const std::vector<std::string>& files, const std::string& tag);

// OLE on the window thread, which drags and drops need; false where it cannot be had.
bool OleReady();

}  // namespace tamwick::win32

// Dragging local files out of a window: what Explorer and other programs take from a drag,
// CF_HDROP through DoDragDrop.
#pragma once

#include <string>
#include <vector>

namespace tamwick::win32 {

// Runs the system's drag of `files` from where the mouse is until it is dropped or given up,
// offering a copy. Returns once the drag is over.
void DragFiles(const std::vector<std::string>& files);

}  // namespace tamwick::win32

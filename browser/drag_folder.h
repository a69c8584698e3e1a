// The private folder that entries dragged out of the browser are unpacked into before they are
// handed to a file manager: one per running program, under the user's runtime or temporary folder
// (mode 0700 on POSIX; %TEMP% on Windows), removed when the program closes it. A lock taken on a
// file inside tells a running program's folder from one a crashed run left; at start the leftovers
// are removed and a folder that a running program holds never is.
#pragma once

#include <memory>
#include <string>

namespace tamwick::browser {

namespace detail {
class FolderLock;
}

class DragFolder {
 public:
  // Makes the folder in `parent` (DefaultParent() when empty) after removing what crashed runs
  // left there. Null when it cannot be made; `problem` then says why.
  static std::unique_ptr<DragFolder> Create(std::string& problem, const std::string& parent = "");
  ~DragFolder();  // removes the folder and everything in it
  DragFolder(const DragFolder&) = delete;
  DragFolder& operator=(const DragFolder&) = delete;

  // The folder, ending with the host separator.
  const std::string& path() const { return path_; }
  // A new empty folder inside it for one drag, ending with the separator, so that the files of
  // two drags never meet; empty when it cannot be made.
  std::string NewDropFolder();

  // $XDG_RUNTIME_DIR when it is set, else the system's temporary folder; %TEMP% on Windows.
  static std::string DefaultParent();
  // Removes the folders in `parent` that crashed runs left; the number removed.
  static int RemoveLeftovers(const std::string& parent);

 private:
  DragFolder(std::string path, std::unique_ptr<detail::FolderLock> lock);

  std::string path_;
  std::unique_ptr<detail::FolderLock> lock_;
  int drops_ = 0;
};

}  // namespace tamwick::browser

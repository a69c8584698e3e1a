// Files dropped into a browser from a file manager, and rows dragged onto a folder of its tree.
// Files let go over the list go into the folder shown (or the folder row they were let go on),
// over a node into that folder: each is staged as an add, or, where the archive holds a file of
// that name, as a replace after a question that names both with their sizes and times. Rows of
// the browser's own list let go over a node are moved into that folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/browser_staging.h"
#include "browser/archive_index.h"
#include "components/views.h"
#include "dialogs/replace_question.h"

namespace tamwick {

class TBrowserForm;

class BrowserDrops {
 public:
  BrowserDrops(TBrowserForm& browser, EditStaging& staging);
  ~BrowserDrops();

  // The question asked before a replace; made when first asked.
  TReplaceQuestionForm& Question();

 private:
  void DroppedOnList(const TDrop& drop, int item);
  void DroppedOnNode(const TDrop& drop, TTreeView::Node node);
  void AddFiles(const std::vector<std::string>& files, browser::FolderId folder);
  std::string AddOne(const std::string& file, const std::string& under, int& staged);
  void MoveRows(const std::vector<browser::Row>& rows, browser::FolderId folder);

  TBrowserForm& browser_;
  EditStaging& staging_;
  std::unique_ptr<TReplaceQuestionForm> question_;
};

// The text of the question: "Replace data/readme.txt (1.2 KiB, <its time>) with readme.txt
// (1.5 KiB, <its time>)?", names escaped for showing.
std::string ReplaceQuestionText(const std::string& stored, std::uint64_t storedSize,
                                const std::string& storedTime, const std::string& file,
                                std::uint64_t fileSize, const std::string& fileTime);

// The name an archive stores `folder` of `index` under, levels joined by '/' ("" for the top).
std::string StoredFolderPath(const browser::ArchiveIndex& index, browser::FolderId folder);

}  // namespace tamwick

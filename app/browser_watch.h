// Edits coming back from a file's program: the copies a browser opened in their programs are
// watched, and when a program saves one the browser asks whether to put it back into the
// archive ("readme.txt was changed in its program. Put it back into the archive?"). Yes stages a
// replace of its entry; No leaves it, and it stays offered until it is put back.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/browser_staging.h"
#include "components/file_watcher.h"
#include "dialogs/replace_question.h"

namespace tamwick {

class BrowserWatch {
 public:
  // `question` gives the form to ask with; `tell` shows what came of an answer.
  BrowserWatch(EditStaging& staging, std::function<TReplaceQuestionForm&()> question,
               std::function<void(const std::string&)> tell);

  // Watches `copy`, the file opened in its program for the entry stored as `name`.
  void Watch(const std::string& copy, const std::string& name);
  // Stops watching every copy: another archive is shown.
  void ForgetAll();
  bool Watching(const std::string& copy) const { return watcher_.Watching(copy); }
  // The copies changed in their programs and not put back, in the order they changed.
  const std::vector<std::string>& NotPutBack() const { return notPutBack_; }
  // Asks again about each of them.
  void OfferNotPutBack();

 private:
  void Changed(const std::string& copy);
  void Ask(const std::string& copy);

  EditStaging& staging_;
  std::function<TReplaceQuestionForm&()> question_;
  std::function<void(const std::string&)> tell_;
  TFileWatcher watcher_;
  std::map<std::string, std::string> names_;  // entry name by copy
  std::vector<std::string> notPutBack_;
  std::deque<std::string> waiting_;  // changed while a question was open
  bool asking_ = false;
};

}  // namespace tamwick

/*
 * Turns a change to a watched copy into a question, and a yes into a staged replace of the entry
 * it came from. The watcher and OfferNotPutBack both enter through Changed, which lets one
 * question be open at a time and queues the rest for Ask. A copy that is declined or refused is
 * remembered in notPutBack_.
 */
#include "app/browser_watch.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "sysutils/display_text.h"

namespace tamwick {

namespace {

std::string FileNameOf(const std::string& path) {
  const std::u8string name =
      std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

BrowserWatch::BrowserWatch(EditStaging& staging, std::function<TReplaceQuestionForm&()> question,
                           std::function<void(const std::string&)> tell)
    : staging_(staging), question_(std::move(question)), tell_(std::move(tell)) {
  watcher_.OnChange = [this](const std::string& copy) { Changed(copy); };
}

void BrowserWatch::Watch(const std::string& copy, const std::string& name) {
  // Watching the same copy again replaces the entry name it goes back to.
  names_[copy] = name;
  watcher_.Watch(copy);
}

void BrowserWatch::ForgetAll() {
  for (const auto& [copy, name] : names_) watcher_.Forget(copy);
  names_.clear();
  notPutBack_.clear();
  waiting_.clear();
}

void BrowserWatch::OfferNotPutBack() {
  // Walks a copy of the list, because Ask removes from and appends to notPutBack_ as it goes.
  for (const std::string& copy : std::vector<std::string>(notPutBack_)) Changed(copy);
}

// A save that comes while a question is open (the program saved again, or another copy) is
// asked about once that question is answered.
void BrowserWatch::Changed(const std::string& copy) {
  if (asking_) {
    // However often a copy is saved meanwhile, it waits once; the file is read from its path when
    // staged.
    if (std::find(waiting_.begin(), waiting_.end(), copy) == waiting_.end())
      waiting_.push_back(copy);
    return;
  }
  asking_ = true;
  Ask(copy);
  while (!waiting_.empty()) {
    const std::string next = waiting_.front();
    waiting_.pop_front();
    Ask(next);
  }
  asking_ = false;
}

void BrowserWatch::Ask(const std::string& copy) {
  const auto found = names_.find(copy);
  // A queued copy may have been forgotten since, and is then dropped without a question.
  if (found == names_.end()) return;
  const std::string name = found->second;
  // Taken out first, so a copy is listed at most once and a repeated No moves it to the end.
  std::erase(notPutBack_, copy);
  const std::string shown = DisplayText(FileNameOf(copy));
  if (!question_().Ask("Changed in its program",
                       shown + " was changed in its program. Put it back into the archive?")) {
    notPutBack_.push_back(copy);
    return tell_(shown + " was changed in its program and is not put back.");
  }
  const std::string reason = staging_.StageReplace(name, copy);
  if (!reason.empty()) {
    notPutBack_.push_back(copy);
    return tell_("Not put back: " + shown + ": " + reason);
  }
  tell_("Put back " + shown + ": staged as a replace of " + DisplayText(name) + ".");
}

}  // namespace tamwick

// The folders of one target kept open, by their path below it, the most recently used first; and
// the walk that enters a folder from the deepest folder on its way that is open already, so that
// an archive whose entries jump between folders does not open their chains again for every file.
// Each platform's disk brings what it holds for an open folder (`Folder`) and how it opens one
// level below another.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/disk/disk.h"

namespace tamwick {

template <class Folder>
class FolderCache {
 public:
  using Handle = std::shared_ptr<Folder>;

  explicit FolderCache(std::size_t capacity) : capacity_(capacity) {}

  // The target folder itself, which is also the folder entered until another is.
  void SetRoot(Handle root) {
    root_ = std::move(root);
    current_ = root_;
    currentKey_.clear();
  }
  const Handle& Current() const { return current_; }

  // Makes `levels` below the target the current folder. `openLevel(parent, name, level, opened)`
  // opens (or makes) one level below an open folder and answers as TargetFolder::EnterFolder does,
  // with `made` 1 when it made that level.
  template <class OpenLevel>
  FolderResult Enter(std::span<const std::string_view> levels, OpenLevel&& openLevel) {
    SetKey(levels);
    if (key_ == currentKey_ && current_) return {};
    if (levels.empty()) {
      SetRoot(root_);
      return {};
    }
    if (auto found = open_.find(key_); found != open_.end()) {
      ages_.splice(ages_.begin(), ages_, found->second.age);
      current_ = found->second.folder;
      currentKey_ = key_;
      return {};
    }
    std::size_t known = levels.size() - 1;
    Handle parent = root_;
    while (known > 0) {
      if (auto found = open_.find(key_.substr(0, ends_[known - 1])); found != open_.end()) {
        parent = found->second.folder;
        break;
      }
      --known;
    }
    // The levels made are counted from the deepest one that was there already.
    std::size_t made = 0;
    for (std::size_t i = known; i < levels.size(); ++i) {
      Handle opened;
      FolderResult result = openLevel(*parent, levels[i], i, opened);
      if (result.kind != FolderResult::Kind::kOk) {
        result.made = made;
        return result;
      }
      made = result.made > 0 ? made + 1 : 0;
      Remember(key_.substr(0, ends_[i]), opened);
      parent = std::move(opened);
    }
    current_ = std::move(parent);
    currentKey_ = key_;
    FolderResult entered;
    entered.made = made;
    return entered;
  }

  // Lets go of `levels` and every folder below it; the target becomes the current folder.
  void Forget(std::span<const std::string_view> levels) {
    SetKey(levels);
    const auto under = [this](const std::string& key) {
      return key.size() >= key_.size() && key.compare(0, key_.size(), key_) == 0 &&
             (key.size() == key_.size() || key[key_.size()] == '/');
    };
    for (auto it = open_.begin(); it != open_.end();) {
      if (under(it->first)) {
        ages_.erase(it->second.age);
        it = open_.erase(it);
      } else {
        ++it;
      }
    }
    SetRoot(root_);
  }

  // Closes the folders kept open (those in use stay open while used); true when there were any.
  bool Shed() {
    if (open_.empty()) return false;
    open_.clear();
    ages_.clear();
    return true;
  }

 private:
  // The path of `levels` below the target in key_, and where each level ends in it in ends_;
  // both reused, so that entering the folder in hand again costs no allocation.
  void SetKey(std::span<const std::string_view> levels) {
    key_.clear();
    ends_.clear();
    for (std::size_t i = 0; i < levels.size(); ++i) {
      if (i > 0) key_ += '/';
      key_ += levels[i];
      ends_.push_back(key_.size());
    }
  }

  struct OpenFolder {
    Handle folder;
    std::list<std::string>::iterator age;
  };

  void Remember(const std::string& key, Handle folder) {
    if (open_.size() >= capacity_) {
      open_.erase(ages_.back());
      ages_.pop_back();
    }
    ages_.push_front(key);
    open_[key] = OpenFolder{std::move(folder), ages_.begin()};
  }

  std::size_t capacity_;
  Handle root_;
  Handle current_;
  std::string currentKey_;
  std::string key_;
  std::vector<std::size_t> ends_;
  std::unordered_map<std::string, OpenFolder> open_;
  std::list<std::string> ages_;  // most recently used first
};

}  // namespace tamwick

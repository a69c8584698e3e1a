/*
 * Makes, hands out and removes a private folder whose lock marks it as in use. Create first clears
 * leftovers from the parent, then makes a randomly named folder and locks it; the object keeps
 * that lock until its destructor empties the folder. Leftovers and the object's own folder are
 * both removed through RemoveLocked, which needs the lock already held.
 */
#include "browser/drag_folder.h"

#include <random>
#include <system_error>

#include "browser/drag_folder_p.h"

namespace tamwick::browser {
namespace fs = std::filesystem;
using detail::FolderLock;

namespace {

constexpr int kNameTries = 16;

std::string RandomName() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string name(detail::kFolderPrefix);
  for (int i = 0; i < 12; ++i) name += kDigits[random() % 16];
  return name;
}

// Empties and removes a folder whose lock is held in `lock`, the lock file last.
void RemoveLocked(const fs::path& folder, std::unique_ptr<FolderLock> lock) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The lock file stays until the rest is gone, so others are still refused meanwhile. An error
    // from remove_all is overwritten by the increment, so one stubborn entry does not end the
    // walk.
    if (it->path().filename() != detail::kLockName) fs::remove_all(it->path(), error);
  }
  // Released before the file is removed, because Windows refuses to delete it while the handle is
  // open.
  lock.reset();
  fs::remove(folder / detail::kLockName, error);
  // Succeeds only on an empty folder; one that keeps some content stays for a later
  // RemoveLeftovers, whose Take makes a new lock file.
  fs::remove(folder, error);
}

}  // namespace

DragFolder::DragFolder(std::string path, std::unique_ptr<FolderLock> lock)
    : path_(std::move(path)), lock_(std::move(lock)) {}

DragFolder::~DragFolder() {
  RemoveLocked(detail::PathOf(path_), std::move(lock_));
}

std::string DragFolder::DefaultParent() {
  return detail::Utf8Of(detail::DefaultParentFolder());
}

int DragFolder::RemoveLeftovers(const std::string& parent) {
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(detail::PathOf(parent), error), end; !error && it != end;
       it.increment(error)) {
    const fs::path folder = it->path();
    if (!detail::Utf8Of(folder.filename()).starts_with(detail::kFolderPrefix) ||
        !detail::IsOwnFolder(folder)) {
      continue;
    }
    std::unique_ptr<FolderLock> lock;
    // Both a held lock and a failed attempt leave the folder alone.
    if (FolderLock::Take(folder, lock) != FolderLock::Outcome::kTaken) continue;
    RemoveLocked(folder, std::move(lock));
    ++removed;
  }
  return removed;
}

std::unique_ptr<DragFolder> DragFolder::Create(std::string& problem, const std::string& parent) {
  const std::string base = parent.empty() ? DefaultParent() : parent;
  RemoveLeftovers(base);
  // A folder that another program's clean-up took between its making and its locking is left to
  // that program, and another name is tried.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const fs::path folder = detail::PathOf(base) / RandomName();
    // Fails on a name already present as well as on an unusable parent, so either uses up one of
    // the tries.
    if (!detail::MakePrivateFolder(folder)) continue;
    std::unique_ptr<FolderLock> lock;
    if (FolderLock::Take(folder, lock) == FolderLock::Outcome::kTaken) {
      std::string path = detail::Utf8Of(folder);
      path += static_cast<char>(fs::path::preferred_separator);
      return std::unique_ptr<DragFolder>(new DragFolder(std::move(path), std::move(lock)));
    }
  }
  problem = "no private folder can be made in " + base;
  return nullptr;
}

std::string DragFolder::NewDropFolder() {
  std::error_code error;
  // The counter advances even when the folder cannot be made, so a number is not tried twice.
  const std::string name = std::to_string(++drops_);
  if (!fs::create_directory(detail::PathOf(path_ + name), error)) return {};
  return path_ + name + static_cast<char>(fs::path::preferred_separator);
}

}  // namespace tamwick::browser

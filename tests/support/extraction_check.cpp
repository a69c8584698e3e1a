/*
 * Runs the extraction engine over arbitrary archive bytes and collects each broken promise as a
 * line of text instead of stopping at the first. Both entry points parse the layout themselves,
 * let the engine report to a CheckingHost, then hand the recorded calls, the resulting files and
 * the parsed layout to a Check. The host and the Check write into the same CheckedExtraction, so
 * the order matters: the tree has to be collected before Contents compares it, and FolderEntries
 * needs what MemoryTree and Contents gathered. The real-disk run works through descriptors in a
 * temporary folder that it removes afterwards, while the memory run swaps those steps for
 * MemoryDisk queries.
 */
#include "tests/support/extraction_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "archive/tgck/entry_name.h"
#include "sysutils/display_text.h"
#include "sysutils/file_handle.h"
#include "tests/support/memory_disk.h"
#include "tests/support/tgck_layout.h"

namespace tamwick::testing {
namespace {

// ---- Folders read and removed through descriptors, so no path length limit applies ----

std::string ReadAll(int fd) {
  // Reads from the descriptor's current offset to the end. A read error ends the loop like the end
  // of the file does, so the caller gets the bytes read so far and sees the failure as a
  // difference in content.
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> NamesIn(int dirFd) {
  std::vector<std::string> names;
  // closedir closes the descriptor its stream was built on, so a duplicate is used and the
  // caller's stays open. The duplicate shares its read offset with the original, hence the rewind
  // below: without it a second listing of the same folder would start where the first one ended. A
  // folder that cannot be listed gives the same empty result as an empty one.
  const int fd = ::dup(dirFd);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(dir);
  return names;
}

// One folder on the way down a walk. Walks keep no recursion and one path text, so that a tree
// as deep as the longest entry name can be read and removed.
struct Level {
  FileHandle fd;
  std::string name;  // in the folder above
  std::vector<std::string> names;
  // Index into `names` of the next one to visit; the level is finished when it reaches the size.
  std::size_t next = 0;
  // For "maps/deep" this is 10, the nine characters and the separator. Walk cuts its shared path
  // text back to this length; RemoveBelow needs no path and leaves it 0.
  std::size_t pathLength = 0;  // of the path of this folder, separator included
};

// A symbolic link to a folder is not a folder here, so walks do not leave the tree through one.
// `st` is filled for the caller, who goes on to use its mode when the answer is false.
bool IsFolder(int dirFd, const std::string& name, struct stat& st) {
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

FileHandle OpenFolder(int dirFd, const std::string& name) {
  return FileHandle(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Goes depth first with an explicit stack: the last level is the folder being read, and it is
// popped once its names are used up. Regular files go into `files` under their path relative to
// the root, other things that are not folders into `strays`. Empty folders leave no trace.
void Walk(int rootFd, std::map<std::string, std::string>& files, std::vector<std::string>& strays) {
  std::vector<Level> stack;
  stack.push_back(Level{FileHandle(::dup(rootFd)), "", NamesIn(rootFd)});
  std::string path;
  while (!stack.empty()) {
    // This reference, and `name` below, point into the stack, so neither may be used after the
    // push_back further down, which can move the levels.
    Level& top = stack.back();
    if (top.next == top.names.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = top.names[top.next++];
    // Drops whatever the previous name left behind. After "maps/deep/b.bin" the walk returns to
    // the level of "maps", whose length is 5, and the text becomes "maps/" again.
    path.resize(top.pathLength);
    path += name;
    // Zeroed because a failed fstatat leaves it untouched: the mode is then 0, neither a regular
    // file nor a link, and the name ends up among the strays instead of being lost.
    struct stat st {};
    if (IsFolder(top.fd.get(), name, st)) {
      FileHandle sub = OpenFolder(top.fd.get(), name);
      if (!sub.valid()) {
        strays.push_back(path + " (a folder that cannot be read)");
        continue;
      }
      std::vector<std::string> names = NamesIn(sub.get());
      stack.push_back(Level{std::move(sub), name, std::move(names), 0, path.size() + 1});
      // The length stored in the new level already counts this separator. Without it the resize
      // for the first name in that folder would pad the path with a NUL.
      path += '/';
    } else if (S_ISREG(st.st_mode)) {
      FileHandle f(::openat(top.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      // A file that cannot be opened is still listed, with empty content, so Contents sees that it
      // exists and finds it wrong unless no bytes were due.
      files[path] = f.valid() ? ReadAll(f.get()) : std::string();
    } else {
      strays.push_back(path + (S_ISLNK(st.st_mode) ? " (a symbolic link)" : " (not a file)"));
    }
  }
}

// Empties the folder but leaves the folder itself to the caller. A subfolder can only be removed
// once it is empty, so its unlinkat waits until its level is finished and goes through the
// descriptor of the level above. Failures are passed over, and what could not be removed stays.
void RemoveBelow(int rootFd) {
  std::vector<Level> stack;
  stack.push_back(Level{FileHandle(::dup(rootFd)), "", NamesIn(rootFd)});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.names.size()) {
      // Copied, because pop_back destroys the level that owns the string.
      const std::string name = top.name;
      stack.pop_back();
      if (!stack.empty()) ::unlinkat(stack.back().fd.get(), name.c_str(), AT_REMOVEDIR);
      continue;
    }
    const std::string& name = top.names[top.next++];
    struct stat st {};
    if (!IsFolder(top.fd.get(), name, st)) {
      ::unlinkat(top.fd.get(), name.c_str(), 0);
      continue;
    }
    ::fchmodat(top.fd.get(), name.c_str(), 0700, 0);
    // The mode was set to 0700 just before, since a folder left without read or search permission
    // could not be listed or emptied by an ordinary user.
    FileHandle sub = OpenFolder(top.fd.get(), name);
    if (!sub.valid()) continue;
    std::vector<std::string> names = NamesIn(sub.get());
    const std::string levelName = name;
    stack.push_back(Level{std::move(sub), levelName, std::move(names)});
  }
}

// The count includes the two descriptors opened for counting, the one for the folder and its
// duplicate in NamesIn. They are there on each call, so compare two results rather than read one
// as an exact number.
int OpenDescriptors() {
  FileHandle fds(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return static_cast<int>(NamesIn(fds.get()).size());
}

// Writes past the limit fail with EFBIG instead of raising SIGXFSZ; 0 leaves things as they are.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) : on_(bytes > 0) {
    if (!on_) return;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write itself
    // returns the error and the engine has to deal with it.
    savedSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered, and not above the hard one, which setrlimit would refuse.
    // Since the hard limit stays, the destructor can raise the soft one again without privileges.
    limit.rlim_cur = std::min<rlim_t>(bytes, saved_.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back before the signal does, so no write can meet the lowered limit while
  // SIGXFSZ has its old action. Both settings belong to the whole process, not to one thread.
  ~FileSizeLimit() {
    if (!on_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool on_;
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
};

// ---- The front-end: yes to every question, never stops, records what it is told ----

class CheckingHost : public ExtractHost {
 public:
  explicit CheckingHost(CheckedExtraction& out) : out_(out) {}

  void BeginArchive(const std::string&) override { calls.push_back('B'); }
  void BadArchive(BadArchiveKind, const std::string&, const std::string&) override {
    calls.push_back('X');
    out_.badArchive = true;
  }
  void SetRange(std::int32_t count, std::uint64_t) override {
    calls.push_back('R');
    // Kept for Calls, which compares it with the entry count of the independently parsed layout.
    range = count;
  }
  void EntryStarted(const EntryInHand& entry) override {
    calls.push_back('E');
    const std::string head = "Extracting ", tail = " ...";
    const std::string status(entry.status);
    if (status != head + DisplayText(entry.path) + tail) {
      out_.violations.push_back("unexpected entry status: " + status);
    }
    out_.entries.push_back(CheckedEntry{std::string(entry.path), std::string(entry.name), {}, 0});
    // One line told of a folder that could not be made; the entries below it share it.
    for (const auto& folder : failedFolders_) {
      // Folders in this list end in '/', so a failed "maps/" covers "maps/a.txt" but not
      // "maps2/a.txt".
      if (entry.path.starts_with(folder)) {
        // Added by the host, not told by the engine, so `reports` is not raised. The kNotWritten
        // kind makes Contents expect no file from this entry.
        out_.entries.back().failures.push_back(ExtractFailure{
            ExtractFailure::Kind::kNotWritten, std::string(entry.path), "below " + folder});
        break;
      }
    }
  }
  OverwriteAnswer AskOverwrite(const std::string&, std::optional<FileTime>) override {
    calls.push_back('A');
    // After this answer a second question counts as a violation in Calls.
    return OverwriteAnswer::kYesToAll;
  }
  void Failure(const ExtractFailure& failure) override {
    calls.push_back('F');
    // Concerns the archive as a whole, so it is kept apart from the entry in hand; Calls matches
    // it against a directory that ends early.
    if (failure.kind == ExtractFailure::Kind::kMalformed) {
      out_.archiveFailures.push_back(failure);
      return;
    }
    if (out_.entries.empty()) {
      out_.violations.push_back("a failure outside any entry: " + failure.LogLine());
      return;
    }
    const std::string& path = out_.entries.back().path;
    // A folder that could not be made, on the way to the entry's file or (for a folder entry) the
    // entry's own folder: the entries below it share the one line. An empty name names the target
    // itself and is refused alone.
    const bool folderOfIt = !failure.path.empty() && failure.path.back() == '/' &&
                            failure.kind != ExtractFailure::Kind::kIncomplete &&
                            path.starts_with(failure.path) &&
                            (path != failure.path || failure.path != out_.targetDir);
    // With the entry at "Data/maps/a.txt" and a failure for "Data/maps/", the folder is remembered
    // and EntryStarted marks later entries below it. Any other failure has to name exactly the
    // path of its entry.
    if (folderOfIt) {
      failedFolders_.push_back(failure.path);
    }
    if (!folderOfIt && failure.path != path) {
      out_.violations.push_back("a failure names another path than its entry: " +
                                failure.LogLine());
    }
    out_.entries.back().failures.push_back(failure);
    ++out_.entries.back().reports;
  }
  // Leaves no letter in `calls`, so how often and when the engine pulses is not checked.
  bool Pulse() override { return false; }
  bool EntryDone() override {
    calls.push_back('D');
    return false;
  }
  void EndArchive() override { calls.push_back('Z'); }

  // One letter per call, in order. An archive of two entries, the second of which fails, may read
  // "BREDEFDZ".
  std::string calls;
  std::int32_t range = -1;

 private:
  CheckedExtraction& out_;
  std::vector<std::string> failedFolders_;
};

bool HasKind(const CheckedEntry& e, ExtractFailure::Kind kind) {
  for (const auto& f : e.failures) {
    if (f.kind == kind) return true;
  }
  return false;
}

// Relative part of an entry's target path, or a reason why it is not one inside the target. A
// folder entry's path ends in a separator, which `rel` keeps.
bool InsideTarget(const std::string& path, const std::string& targetDir, std::string& rel) {
  // `targetDir` ends in '/', so a neighbour such as "Data2/x" does not pass as being inside
  // "Data/".
  if (path.compare(0, targetDir.size(), targetDir) != 0) return false;
  rel = path.substr(targetDir.size());
  // Exactly one trailing separator is dropped: "maps/" gives "maps", while "maps//" keeps an empty
  // last level and is turned down below. `rel` has a meaning only when the result is true.
  if (rel.ends_with('/')) rel.pop_back();
  if (rel.empty()) return false;
  std::size_t start = 0;
  // Runs one step past the last character so that the last level is tested too. "a/../b" is cut
  // into "a" and "..", and fails there. A NUL inside a level is refused because system calls would
  // end the name at it.
  for (std::size_t i = 0; i <= rel.size(); ++i) {
    if (i < rel.size() && rel[i] != '/') continue;
    const std::string_view level = std::string_view(rel).substr(start, i - start);
    if (level.empty() || level == "." || level == ".." || level.find('\0') != level.npos) {
      return false;
    }
    start = i + 1;
  }
  return true;
}

// Compares what the engine did with what the archive's layout calls for, adding to `violations`
// and carrying on. Tree or MemoryTree must run before Contents, which compares the tree they fill.
// The archive is held as a view, so its bytes must outlive this object.
class Check {
 public:
  Check(std::string_view archive, CheckedExtraction& out) : archive_(archive), out_(out) {}

  void Calls(const CheckingHost& host, const Layout& layout) {
    const std::string& c = host.calls;
    // The search from index 1 has to find its first B or Z at the very last place. "BREDZ" passes;
    // "BRZEDZ" fails because a Z comes at index 2.
    if (c.empty() || c.front() != 'B' || c.back() != 'Z' ||
        c.find_first_of("BZ", 1) != c.size() - 1) {
      Violation("calls do not begin and end the archive once: " + c);
    }
    const auto count = [&](char k) { return std::count(c.begin(), c.end(), k); };
    if (out_.badArchive) {
      // A directory that breaks off at its first entry is found only after the range is set.
      const bool atFirstEntry =
          layout.verdict == Layout::Verdict::kOk && layout.entryCount > 0 && layout.entries.empty();
      if (c != "BXZ" && !(atFirstEntry && c == "BRXZ")) {
        Violation("a bad archive went on after its report: " + c);
      }
      if (layout.verdict == Layout::Verdict::kOk && !layout.entries.empty()) {
        Violation("an archive with readable entries was called bad");
      }
      // A bad archive has no range or entries to compare, so the checks below do not apply to it.
      return;
    }
    if (layout.verdict != Layout::Verdict::kOk) {
      Violation("an archive without a usable layout was not called bad");
      return;
    }
    if (host.range != layout.entryCount) {
      Violation("range " + std::to_string(host.range) + " for " +
                std::to_string(layout.entryCount) + " entries");
    }
    if (out_.entries.size() != layout.entries.size()) {
      Violation(std::to_string(out_.entries.size()) + " entries visited of " +
                std::to_string(layout.entries.size()) + " readable");
    }
    // The directory's stated count against the entries that could really be parsed: 5 stated and 3
    // readable means it broke off, and then at least one kMalformed report is due. Without a break
    // there must be none.
    const bool brokeOff = layout.entries.size() < static_cast<std::size_t>(layout.entryCount);
    if (brokeOff != !out_.archiveFailures.empty()) {
      Violation(brokeOff ? "a directory that ends early was not reported"
                         : "a complete directory was reported as broken");
    }
    if (count('D') != count('E')) Violation("not every entry was finished: " + c);
    if (count('A') > 1) Violation("asked again after yes to all");
  }

  void Sandbox(int sandboxFd, int innerFd, bool targetMayExist) {
    // The extra folder level makes escapes visible. From the target "in/Data/", a name such as
    // "../x" would land in "in" and is caught by the next check, while "../../x" would land beside
    // "in" and is caught here.
    if (NamesIn(sandboxFd) != std::vector<std::string>{"in"}) {
      Violation("something was made beside the folder of the archive");
    }
    std::set<std::string> names;
    for (auto& n : NamesIn(innerFd)) names.insert(n);
    std::set<std::string> allowed = {"Data.rwd", "Data"};
    for (const auto& n : names) {
      if (!allowed.count(n)) Violation("made outside the target folder: " + n);
    }
    if (names.count("Data") && !targetMayExist) {
      Violation("the target folder was made for an archive that was not extracted");
    }
    // O_NOFOLLOW makes the open fail if the archive was replaced by a link, which counts as
    // changed even when the link leads to equal bytes.
    FileHandle a(::openat(innerFd, "Data.rwd", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!a.valid() || ReadAll(a.get()) != archive_) Violation("the archive was changed");
  }

  void Tree(int innerFd) {
    struct stat st {};
    // A missing target is no violation here. The tree stays empty, and Contents reports any file
    // that should have been in it.
    if (::fstatat(innerFd, "Data", &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
      Violation("the target is not a folder");
      return;
    }
    FileHandle target = OpenFolder(innerFd, "Data");
    std::vector<std::string> strays;
    Walk(target.get(), out_.tree, strays);
    for (const auto& s : strays) Violation("left in the target: " + s);
  }

  // What each file below the target must hold, from the entries and what was reported of them.
  void Contents(const Layout& layout) {
    // Built by going through the entries in order, then compared with the tree in both directions,
    // so that surplus files, missing files and wrong bytes each show up.
    std::map<std::string, std::string> expected;
    std::int32_t clean = 0;
    std::int32_t folders = 0;
    // Pairs the engine's entries with the parsed ones by position. If the counts differ, Calls has
    // already said so, and only the common part is compared.
    for (std::size_t i = 0; i < out_.entries.size() && i < layout.entries.size(); ++i) {
      const CheckedEntry& e = out_.entries[i];
      if (e.reports > 1) {
        Violation("an entry was reported more than once: " + e.failures.back().LogLine());
      }
      std::string rel;
      const bool refused = HasKind(e, ExtractFailure::Kind::kRefusedName);
      const bool folder = IsFolderEntry(e);
      std::string path = e.path;
      // For a folder entry that names the target itself, this leaves a path without the final '/',
      // which InsideTarget turns down, so such an entry must have been refused.
      if (folder && path.ends_with('/')) path.pop_back();
      if (!InsideTarget(path, out_.targetDir, rel)) {
        if (!refused) Violation("an entry was taken to a path outside the target: " + e.path);
        continue;
      }
      // Nothing is expected from this entry, but content expected from an earlier entry of the
      // same path stays: a failed write must leave the older file as it was.
      if (refused || HasKind(e, ExtractFailure::Kind::kNotWritten)) continue;
      if (folder) {
        // A name that ends in a separator makes a folder, or is refused.
        ++folders;
        madeFolders_.push_back(rel);
        continue;
      }
      const std::string_view held = HeldBytesOf(archive_, layout.entries[i]);
      // An entry that states 100 bytes of which the archive holds 40 must be reported incomplete,
      // and its file must then hold exactly those 40.
      const bool complete = held.size() == layout.entries[i].size;
      if (HasKind(e, ExtractFailure::Kind::kIncomplete)) {
        if (complete) Violation("reported incomplete though the archive holds it all: " + rel);
      } else {
        ++clean;
        if (!complete) {
          Violation("reported written though the archive holds " + std::to_string(held.size()) +
                    " of " + std::to_string(layout.entries[i].size) + " bytes: " + rel);
        }
      }
      // A later entry of the same path replaces the earlier content, matching the host's yes to
      // overwriting.
      expected[rel] = std::string(held);
    }
    for (const auto& [rel, bytes] : out_.tree) {
      const auto it = expected.find(rel);
      if (it == expected.end()) {
        Violation("a file that no written entry accounts for: " + rel);
      } else if (it->second != bytes) {
        Violation("wrong content in " + rel + ": " + std::to_string(bytes.size()) +
                  " bytes where " + std::to_string(it->second.size()) + " were due");
      }
    }
    for (const auto& [rel, bytes] : expected) {
      if (!out_.tree.count(rel)) Violation("a file reported written is missing: " + rel);
    }
    // Whether a folder made for a folder entry counts as written is the engine's choice.
    if (out_.summary.written < clean || out_.summary.written > clean + folders ||
        out_.summary.visited != static_cast<std::int32_t>(out_.entries.size())) {
      Violation("the summary does not match the reports");
    }
  }

  // What the memory disk holds and saw after the run, in place of Sandbox and Tree.
  void MemoryTree(const MemoryDisk& disk, bool targetMayExist) {
    for (const auto& misuse : disk.misuses()) Violation("the disk was misused: " + misuse);
    if (disk.openOutputs() != 0) Violation("an output was left open");
    // The disk names folders without a trailing separator, so the target is looked up as
    // "/in/Data".
    const std::string root = out_.targetDir.substr(0, out_.targetDir.size() - 1);
    for (const auto& [path, node] : disk.nodes()) {
      if (path == root) {
        if (!targetMayExist) {
          Violation("the target folder was made for an archive that was not extracted");
        }
        if (node.kind != MemoryDisk::Node::Kind::kFolder) Violation("the target is not a folder");
        continue;
      }
      if (!path.starts_with(out_.targetDir)) {
        Violation("made outside the target folder: " + path);
        continue;
      }
      const std::string rel = path.substr(out_.targetDir.size());
      switch (node.kind) {
        case MemoryDisk::Node::Kind::kFile:
          out_.tree[rel] = node.bytes;
          break;
        case MemoryDisk::Node::Kind::kFolder:
          // Kept for FolderEntries. Tree does not collect folders, so that check belongs to the
          // memory run.
          folders_.insert(rel);
          break;
        default:
          Violation("left in the target: " + rel + " (not a file)");
      }
    }
  }

  // After Contents: every folder entry that was not refused or failed is a folder.
  void FolderEntries() {
    for (const auto& folder : madeFolders_) {
      if (!folders_.count(folder)) Violation("a folder entry made no folder: " + folder);
    }
  }

  void Violation(std::string what) { out_.violations.push_back(std::move(what)); }

 private:
  // A name whose last level is empty or "." ("maps/", "a/.") names a folder, as the engine splits
  // names.
  static bool IsFolderEntry(const CheckedEntry& e) {
    std::vector<std::string_view> levels;
    return SplitEntryName(e.name, levels) == NameVerdict::kFolder;
  }

  std::string_view archive_;
  CheckedExtraction& out_;
  std::vector<std::string> madeFolders_;  // by folder entries, relative to the target
  std::set<std::string> folders_;         // below the target on the memory disk
};

}  // namespace

std::string CheckedExtraction::Describe() const {
  std::string text;
  for (const auto& v : violations) text += v + "\n";
  return text;
}

CheckedExtraction ExtractAndCheck(std::string_view archive, std::uint64_t fileSizeLimit) {
  CheckedExtraction out;
  // mkdtemp replaces the X's in this string in place, so afterwards it holds the name of the new
  // folder.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/tamwick-check-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  const std::string sandbox = pattern;
  FileHandle sandboxFd(::open(sandbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ::mkdirat(sandboxFd.get(), "in", 0700);
  FileHandle innerFd(::openat(sandboxFd.get(), "in", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  {
    FileHandle a(
        ::openat(innerFd.get(), "Data.rwd", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // write may take only part of the bytes, so the loop goes on from where it stopped. An empty
    // archive skips the loop and leaves an empty file.
    for (std::size_t done = 0; done < archive.size();) {
      const ssize_t n = ::write(a.get(), archive.data() + done, archive.size() - done);
      if (n <= 0) throw std::runtime_error("cannot write the archive");
      done += static_cast<std::size_t>(n);
    }
  }
  const std::string inner = sandbox + "/in/";
  out.targetDir = inner + "Data/";

  const Layout layout = ReadLayout(archive);
  // Counted after the sandbox's own descriptors are open and before the engine runs, so those
  // appear in both counts and a difference comes from the run.
  const int descriptors = OpenDescriptors();
  {
    CheckingHost host(out);
    try {
      // Lives inside the try block, so the limit is lifted before the catch clause and the checks
      // run, even when the engine throws.
      FileSizeLimit limit(fileSizeLimit);
      out.summary = ExtractArchive(inner + "Data.rwd", out.targetDir, host);
    } catch (const std::exception& e) {
      out.violations.push_back(std::string("the engine threw: ") + e.what());
    }
    Check check(archive, out);
    if (OpenDescriptors() != descriptors) check.Violation("a descriptor was left open");
    check.Calls(host, layout);
    // A target folder is allowed only for an archive that was not called bad and states at least
    // one entry.
    check.Sandbox(sandboxFd.get(), innerFd.get(), !out.badArchive && layout.entryCount > 0);
    check.Tree(innerFd.get());
    check.Contents(layout);
  }

  RemoveBelow(sandboxFd.get());
  ::rmdir(sandbox.c_str());
  return out;
}

CheckedExtraction ExtractInMemoryAndCheck(std::string_view archive,
                                          const MemoryDiskFaults& faults) {
  CheckedExtraction out;
  out.targetDir = "/in/Data/";
  MemoryDisk disk;
  disk.AddArchive("/in/Data.rwd", archive);
  disk.SetFaults(faults);
  const Layout layout = ReadLayout(archive);
  CheckingHost host(out);
  try {
    out.summary = ExtractArchive("/in/Data.rwd", out.targetDir, host, disk);
  } catch (const std::exception& e) {
    out.violations.push_back(std::string("the engine threw: ") + e.what());
  }
  Check check(archive, out);
  check.Calls(host, layout);
  check.MemoryTree(disk, !out.badArchive && layout.entryCount > 0);
  check.Contents(layout);
  // Has to come last: it looks up the folder entries noted by Contents among the folders noted by
  // MemoryTree.
  check.FolderEntries();
  return out;
}

}  // namespace tamwick::testing

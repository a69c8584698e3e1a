/*
 * Keeps archives and extracted trees in memory behind the disk interfaces, so that a test can
 * inspect the result and make chosen steps fail. Folders, files and links are nodes in one map
 * keyed by full path, shared by the targets opened on the disk. A target is opened at its root,
 * then enters a folder, and creates outputs there; written bytes stay in the output until Commit
 * puts them into the map as a file. Reads, writes, folder making, creation and commits each ask
 * Fails with their own counter, and calls that break the interface's rules are reported through
 * Misuse.
 */
#include "tests/support/memory_disk.h"

#include <algorithm>

namespace tamwick::testing {

namespace {

// Splits a copy into several reads and writes, so that a fault or an abandon can strike in the
// middle: 2.5 MiB take three pieces.
constexpr std::size_t kPiece = 1 << 20;

// The explicit length of 2 keeps the NUL in the set of refused characters; without it the view
// would end before it. A backslash passes as an ordinary character.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

// Reads from a view, not a copy, so the bytes on the disk must stay in place while the archive is
// open.
class MemoryArchive : public ArchiveFile {
 public:
  MemoryArchive(MemoryDisk& disk, std::string_view bytes) : disk_(disk), bytes_(bytes) {}

  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
    ReadResult result;
    if (disk_.Fails(disk_.reads_, disk_.faults_.failRead)) {
      result.error = EIO;
      return result;
    }
    // A position outside the archive is no error: the result goes back as it was made. A read near
    // the end comes up short, so 5 bytes asked at 8 of 10 give 2.
    if (pos < 0 || pos >= Size()) return result;
    result.got = std::min(size, bytes_.size() - static_cast<std::size_t>(pos));
    std::copy_n(bytes_.data() + pos, result.got, static_cast<char*>(dst));
    return result;
  }

  // Unlike ReadAt, a range that leaves the archive is the caller's mistake and is reported as
  // misuse. On an error or an abandon, `copied` counts the whole pieces written before it. A size
  // of zero succeeds without a read.
  CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                    CopyWatch& watch) override {
    CopyResult result;
    if (start < 0 || start + static_cast<std::int64_t>(size) > Size()) {
      disk_.Misuse("a copy reaches outside the archive");
      result.error = EIO;
      return result;
    }
    while (result.copied < size) {
      // Not asked before the first piece, so a copy that has work to do makes at least one
      // attempt.
      if (result.copied > 0 && watch.Abandon(result.copied)) {
        result.abandoned = true;
        return result;
      }
      if (disk_.Fails(disk_.reads_, disk_.faults_.failRead)) {
        result.error = EIO;
        return result;
      }
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - result.copied));
      result.error = out.Write(bytes_.data() + start + result.copied, n);
      if (result.error != 0) return result;
      result.copied += n;
    }
    return result;
  }

 private:
  MemoryDisk& disk_;
  std::string_view bytes_;
};

// A file being written, not yet visible in the tree: destroying it without Commit leaves no trace
// there. The constructor and destructor keep openOutputs_ equal to the number alive, which copying
// would upset.
class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(MemoryDisk& disk, std::string folder, std::string_view leaf, bool replacing)
      : disk_(disk), folder_(std::move(folder)), leaf_(leaf), replacing_(replacing) {
    ++disk_.openOutputs_;
  }
  ~MemoryOutput() override { --disk_.openOutputs_; }
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  SystemError Write(const char* data, std::size_t size) override {
    // A failed write adds none of its bytes.
    if (disk_.Fails(disk_.writes_, disk_.faults_.failWrite)) return disk_.faults_.error;
    bytes_.append(data, size);
    return 0;
  }

 private:
  friend class MemoryTarget;
  MemoryDisk& disk_;
  std::string folder_;
  std::string leaf_;
  bool replacing_;
  std::string bytes_;
};

class MemoryTarget : public TargetFolder {
 public:
  MemoryTarget(MemoryDisk& disk, std::string root) : disk_(disk), root_(std::move(root)) {}

  FolderResult OpenRoot() override {
    FolderResult result;
    const auto it = disk_.nodes_.find(root_);
    // A missing root is made without looking at its parents. A link in its place is refused like a
    // file, not followed.
    if (it == disk_.nodes_.end()) {
      disk_.nodes_[root_] = MemoryDisk::Node{MemoryDisk::Node::Kind::kFolder, {}, 0};
    } else if (it->second.kind != MemoryDisk::Node::Kind::kFolder) {
      result.kind = FolderResult::Kind::kNotFolder;
      result.error = ENOTDIR;
      return result;
    }
    open_ = true;
    current_ = root_;
    return result;
  }

  // Starts at the root on each call, not at the current folder: under /out, the levels a and b
  // lead to /out/a/b, and no levels lead to /out. On failure the current folder stays the old one,
  // but folders already made for earlier levels remain.
  FolderResult EnterFolder(std::span<const std::string_view> levels) override {
    FolderResult result;
    if (!Opened("a folder entered")) return FolderResult{FolderResult::Kind::kFailed, EBADF, 0};
    std::string path = root_;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      result.level = i;
      if (!Plain(levels[i], "folder level")) {
        return FolderResult{FolderResult::Kind::kFailed, EINVAL, i};
      }
      path += '/';
      path += levels[i];
      const auto it = disk_.nodes_.find(path);
      if (it == disk_.nodes_.end()) {
        // Asked just for a level that has to be made; entering an existing folder cannot hit this
        // fault.
        if (disk_.Fails(disk_.folders_, disk_.faults_.failFolder)) {
          return FolderResult{FolderResult::Kind::kFailed, disk_.faults_.error, i};
        }
        disk_.nodes_[path] = MemoryDisk::Node{MemoryDisk::Node::Kind::kFolder, {}, 0};
        continue;
      }
      switch (it->second.kind) {
        case MemoryDisk::Node::Kind::kFolder:
          continue;
        case MemoryDisk::Node::Kind::kLink:
          return FolderResult{FolderResult::Kind::kLink, ELOOP, i};
        default:
          return FolderResult{FolderResult::Kind::kNotFolder, ENOTDIR, i};
      }
    }
    current_ = path;
    return FolderResult{FolderResult::Kind::kOk, 0, 0};
  }

  // Names here are told apart in every letter case: a name is listed exactly as it was made.
  bool HoldsExactly(std::string_view leaf) override {
    return disk_.nodes_.contains(current_ + '/' + std::string(leaf));
  }

  FileProbe Probe(std::string_view leaf) override {
    FileProbe probe;
    if (!Opened("a name looked at") || !Plain(leaf, "leaf")) {
      probe.kind = FileProbe::Kind::kFailed;
      probe.error = EINVAL;
      return probe;
    }
    const auto it = disk_.nodes_.find(current_ + '/' + std::string(leaf));
    if (it == disk_.nodes_.end()) return probe;
    // Indexed by the node's kind, so the order here must follow that enum.
    static constexpr FileProbe::Kind kKinds[] = {FileProbe::Kind::kFolder, FileProbe::Kind::kFile,
                                                 FileProbe::Kind::kLink, FileProbe::Kind::kSpecial};
    probe.kind = kKinds[static_cast<int>(it->second.kind)];
    if (probe.kind == FileProbe::Kind::kFile) {
      probe.mode = 0644;
      probe.written = FileTime{1'100'000'000};
      // The first part is the same for each file; the node's number tells them apart.
      probe.identity = FileIdentity{1, it->second.identity};
    }
    return probe;
  }

  OutputResult CreateNew(std::string_view leaf) override { return Create(leaf, false); }

  OutputResult CreateReplacement(std::string_view leaf, const FileProbe&) override {
    return Create(leaf, true);
  }

  // Owns the output, which is therefore destroyed on each way out, failure included. The fault is
  // asked before the tree is looked at, so a failed commit changes nothing there.
  SystemError Commit(std::unique_ptr<OutputFile> output) override {
    auto* out = dynamic_cast<MemoryOutput*>(output.get());
    if (out == nullptr) {
      disk_.Misuse("an output of another disk committed");
      return EINVAL;
    }
    if (disk_.Fails(disk_.commits_, disk_.faults_.failCommit)) return disk_.faults_.error;
    const std::string path = out->folder_ + '/' + out->leaf_;
    const auto it = disk_.nodes_.find(path);
    if (it != disk_.nodes_.end()) {
      // The name is checked here and not at creation, so a node that appeared in between still
      // stops a new file. A replacement takes the place of a file or link, but not of a folder.
      if (!out->replacing_) return EEXIST;
      if (it->second.kind == MemoryDisk::Node::Kind::kFolder) return EISDIR;
    }
    // A fresh number makes a replaced file a different one to Probe, even with equal bytes.
    disk_.nodes_[path] = MemoryDisk::Node{MemoryDisk::Node::Kind::kFile, std::move(out->bytes_),
                                          disk_.nextIdentity_++};
    return 0;
  }

 private:
  bool Opened(const char* what) {
    if (!open_) disk_.Misuse(std::string(what) + " before the target was opened");
    return open_;
  }

  bool Plain(std::string_view name, const char* what) {
    if (IsPlainName(name)) return true;
    disk_.Misuse(std::string("a ") + what + " that is not one plain name: " + std::string(name));
    return false;
  }

  // Puts nothing into the tree and does not look whether the name is taken. Misuse is ruled out
  // first, so a wrong call never reaches the fault.
  OutputResult Create(std::string_view leaf, bool replacing) {
    if (!Opened("a file made") || !Plain(leaf, "leaf")) return OutputResult{nullptr, EINVAL};
    if (disk_.Fails(disk_.creates_, disk_.faults_.failCreate)) {
      return OutputResult{nullptr, disk_.faults_.error};
    }
    // The output gets its own copy of the current folder, so entering another one before Commit
    // does not redirect it.
    return OutputResult{std::make_unique<MemoryOutput>(disk_, current_, leaf, replacing), 0};
  }

  MemoryDisk& disk_;
  const std::string root_;  // the target folder's path without its final separator
  std::string current_;
  bool open_ = false;
};

void MemoryDisk::Put(const std::string& path, Node node) {
  // A test that sets a number keeps it, which lets two paths share one identity.
  if (node.kind == Node::Kind::kFile && node.identity == 0) node.identity = nextIdentity_++;
  nodes_[path] = std::move(node);
}

Disk::OpenedArchive MemoryDisk::OpenArchive(const std::string& path) {
  OpenedArchive opened;
  const auto it = archives_.find(path);
  if (it == archives_.end()) {
    opened.error = ENOENT;
    return opened;
  }
  opened.file = std::make_unique<MemoryArchive>(*this, it->second);
  return opened;
}

std::unique_ptr<TargetFolder> MemoryDisk::OpenTarget(const std::string& targetDir) {
  std::string root = targetDir;
  // Paths are joined with a '/', so the root must not end in one: "/out/" becomes "/out", and "/"
  // becomes empty, which gives keys such as "/a".
  if (!root.empty() && root.back() == '/') root.pop_back();
  return std::make_unique<MemoryTarget>(*this, root);
}

}  // namespace tamwick::testing

#include "tests/support/fuse_mount.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <vector>

extern char** environ;

namespace tamwick::testing {
namespace {

namespace fs = std::filesystem;

constexpr long kFuseMagic = 0x65735546;

// The tool's full path, from PATH or the administrator's folders (mkfs.vfat lives in /usr/sbin,
// which a user's PATH may not hold); empty when it is not installed.
std::string FindTool(const std::string& name) {
  const char* path = ::getenv("PATH");
  std::istringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Runs a tool with its output discarded; true when it ends with status 0.
bool Run(std::initializer_list<std::string> args) {
  std::vector<std::string> owned(args);
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsFuse(const fs::path& path) {
  struct statfs st {};
  return ::statfs(path.c_str(), &st) == 0 && st.f_type == kFuseMagic;
}

}  // namespace

FuseMount::FuseMount(Kind kind) : mountPoint_(dir_.path() / "mnt") {
  fs::create_directory(mountPoint_);
  Mount(kind);
}

void FuseMount::Mount(Kind kind) {
  if (::geteuid() != 0) {
    whyNot_ = "mounting through FUSE needs root";
    return;
  }
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    whyNot_ = std::string("/dev/fuse: ") + std::strerror(errno);
    return;
  }
  ::close(fuse);
  const std::vector<std::string> tools = kind == Kind::kFat
                                             ? std::vector<std::string>{"mkfs.vfat", "fusefat"}
                                             : std::vector<std::string>{"bindfs"};
  std::vector<std::string> found;
  for (const std::string& tool : tools) {
    found.push_back(FindTool(tool));
    if (found.back().empty()) {
      whyNot_ = tool + " is not installed (scripts/deps)";
      return;
    }
  }
  const std::string mountPoint = mountPoint_.string();
  bool ran = false;
  if (kind == Kind::kFat) {
    const std::string image = (dir_.path() / "fat.img").string();
    // fusefat loses names once a folder outgrows its first cluster: 16 KiB clusters (512
    // names in a folder) keep a test's folders inside theirs.
    ran = Run({found[0], "-s", "32", "-C", image, "16384"}) &&
          Run({found[1], "-o", "rw+", image, mountPoint});
  } else {
    const fs::path source = dir_.path() / "source";
    fs::create_directory(source);
    ran = Run({found[0], source.string(), mountPoint});
  }
  if (!ran || !IsFuse(mountPoint_)) whyNot_ = tools.back() + " could not mount";
}

FuseMount::~FuseMount() {
  if (!mounted()) return;
  for (const char* tool : {"fusermount3", "fusermount"}) {
    const std::string found = FindTool(tool);
    if (found.empty()) continue;
    // A lazy unmount where a file in it is still open, so the temporary folder can go.
    if (Run({found, "-u", mountPoint_.string()}) || Run({found, "-uz", mountPoint_.string()})) {
      return;
    }
  }
}

}  // namespace tamwick::testing

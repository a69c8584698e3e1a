// The floor for bench/run: the files of a workload made as cheaply as a kill-safe extractor can
// make them, and nothing else. Each file is an unnamed file (O_TMPFILE) written in one call and
// linked in under its name once complete, on JOBS threads that take every JOBS-th file; its bytes
// come from the archive, mapped, at the offsets a manifest gives (made beforehand, untimed).
//
//     tamwick-bench-floor ARCHIVE MANIFEST OUT JOBS
//
// MANIFEST has one line per file, in the archive's order: offset, a space, size, a space, the
// stored name with '/' between folders. OUT must exist and be empty.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct File {
  long offset;
  long size;
  int folder;  // descriptor of its folder
  std::string leaf;
};

[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// The descriptor of `path` below `root`, made with its parents the first time it is asked for.
int FolderOf(int root, const std::string& path, std::map<std::string, int>& folders) {
  if (path.empty()) return root;
  if (const auto found = folders.find(path); found != folders.end()) return found->second;
  const std::size_t slash = path.rfind('/');
  const int parent =
      slash == std::string::npos ? root : FolderOf(root, path.substr(0, slash), folders);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) Die("mkdirat " + path);
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Die("openat " + path);
  return folders[path] = fd;
}

void Make(const char* base, const File& f, bool byHandle) {
  const int fd = ::openat(f.folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) Die("O_TMPFILE " + f.leaf);
  if (f.size > 0 && ::write(fd, base + f.offset, static_cast<std::size_t>(f.size)) != f.size) {
    Die("write " + f.leaf);
  }
  int linked;
  if (byHandle) {
    linked = ::linkat(fd, "", f.folder, f.leaf.c_str(), AT_EMPTY_PATH);
  } else {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    linked = ::linkat(AT_FDCWD, proc, f.folder, f.leaf.c_str(), AT_SYMLINK_FOLLOW);
  }
  if (linked != 0) Die("linkat " + f.leaf);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s ARCHIVE MANIFEST OUT JOBS\n", argv[0]);
    return 2;
  }
  const int archive = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (archive < 0 || ::fstat(archive, &st) != 0) Die(argv[1]);
  const auto* base = static_cast<const char*>(
      ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, archive, 0));
  if (base == MAP_FAILED) Die("mmap");
  const int root = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) Die(argv[3]);
  const int jobs = std::atoi(argv[4]);

  std::vector<File> files;
  std::map<std::string, int> folders;
  std::ifstream manifest(argv[2]);
  File f;
  std::string name;
  while (manifest >> f.offset >> f.size && manifest.get() == ' ' && std::getline(manifest, name)) {
    const std::size_t slash = name.rfind('/');
    f.folder = FolderOf(root, slash == std::string::npos ? "" : name.substr(0, slash), folders);
    f.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    files.push_back(f);
  }
  // Linked by its handle where the process may (CAP_DAC_READ_SEARCH), else through /proc, as
  // Tamwick finds out with its first file.
  const int test = ::openat(root, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  const bool byHandle = ::linkat(test, "", root, ".floor-probe", AT_EMPTY_PATH) == 0;
  if (byHandle) ::unlinkat(root, ".floor-probe", 0);
  ::close(test);

  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < files.size();
           i += static_cast<std::size_t>(jobs)) {
        Make(base, files[i], byHandle);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return 0;
}

// Writes one benchmark workload: the files as a folder tree, and the same files packed as a TGCK
// archive, streamed so that memory stays small however large the workload is.
//
//   tamwick-bench-gen small|alternating|medium|large DIR
//
// DIR/tree/ receives the files, DIR/Data.rwd the archive and DIR/entries.txt the stored names in
// the archive's order, one a line, so that bench/run packs its tar and zip in the same order. The
// content comes from a seeded generator, so every run writes the same bytes, and it is never
// zero-filled, so no tool can gain by writing holes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/tgck/tgck_format.h"

namespace fs = std::filesystem;

namespace {

struct Workload {
  const char* name;
  int files;
  int topFolders;  // folders directly under the tree
  int subFolders;  // folders inside each of them; files go into these
  std::uint64_t minSize;
  std::uint64_t maxSize;
  std::uint64_t seed;
  // Stored round-robin over the folders (a/1, b/1, c/1 ... a/2, b/2 ...) instead of folder by
  // folder, so that no two consecutive entries share a folder.
  bool alternate = false;
};

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

// small: 10 x 14 folders below 10 top folders = 150 folders. alternating holds the same files
// (same seed, same tree, same bytes) in another order.
constexpr Workload kWorkloads[] = {
    {"small", 20000, 10, 14, kKiB / 2, 8 * kKiB, 0x5eed0001},
    {"alternating", 20000, 10, 14, kKiB / 2, 8 * kKiB, 0x5eed0001, true},
    {"medium", 300, 4, 5, kMiB / 4, 4 * kMiB, 0x5eed0002},
    {"large", 2, 0, 0, 384 * kMiB, 512 * kMiB, 0x5eed0003},
};

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) { return lo + Next() % (hi - lo + 1); }

 private:
  std::uint64_t state_;
};

void PutLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

class Output {
 public:
  explicit Output(const fs::path& path) : file_(path, std::ios::binary | std::ios::trunc) {
    if (!file_) throw std::runtime_error("cannot write " + path.string());
  }
  void Write(const char* data, std::size_t size) {
    file_.write(data, static_cast<std::streamsize>(size));
    if (!file_) throw std::runtime_error("write failed");
  }
  void Close() {
    file_.close();
    if (!file_) throw std::runtime_error("close failed");
  }

 private:
  std::ofstream file_;
};

struct Stored {
  std::string name;
  std::uint32_t offset;  // from the data area start
  std::uint32_t size;
};

int FolderOf(const Workload& w, int index) {
  const int folders = w.topFolders * w.subFolders;
  return static_cast<int>(static_cast<long long>(index) * folders / w.files);
}

std::string FileName(const Workload& w, int index) {
  static const char* kExtensions[] = {".dat", ".tga", ".txt", ".bin", ".wav", ".ini"};
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, "file%05d%s", index, kExtensions[index % 6]);
  if (w.topFolders == 0) return leaf;
  // Consecutive files share a folder, as they do in a real archive.
  const int folder = FolderOf(w, index);
  char path[64];
  std::snprintf(path, sizeof path, "group%02d/set%02d/%s", folder / w.subFolders,
                folder % w.subFolders, leaf);
  return path;
}

// The file indices in the order the archive stores them.
std::vector<int> StoreOrder(const Workload& w) {
  std::vector<int> order(static_cast<std::size_t>(w.files));
  std::iota(order.begin(), order.end(), 0);
  if (!w.alternate || w.topFolders == 0) return order;

  std::vector<std::vector<int>> byFolder(static_cast<std::size_t>(w.topFolders * w.subFolders));
  for (int i : order) byFolder[static_cast<std::size_t>(FolderOf(w, i))].push_back(i);
  order.clear();
  for (std::size_t round = 0; order.size() < static_cast<std::size_t>(w.files); ++round) {
    for (const std::vector<int>& folder : byFolder)
      if (round < folder.size()) order.push_back(folder[round]);
  }
  return order;
}

// Appends the whole of `path`, which must hold `size` bytes, to `out`.
void CopyInto(Output& out, const fs::path& path, std::uint64_t size, std::vector<char>& chunk) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t copied = 0;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    out.Write(chunk.data(), n);
    copied += n;
  }
  if (!in.eof() || copied != size) throw std::runtime_error("cannot read back " + path.string());
}

void Generate(const Workload& w, const fs::path& dir) {
  const fs::path tree = dir / "tree";
  fs::remove_all(tree);
  fs::create_directories(tree);

  Random sizes(w.seed);
  Random bytes(w.seed ^ 0xc0ffee);
  std::vector<char> chunk(1 * kMiB);

  // The tree first, in index order, so that the bytes of a file do not depend on where the
  // archive stores it.
  std::vector<std::uint64_t> fileSizes;
  for (int i = 0; i < w.files; ++i) {
    const std::string name = FileName(w, i);
    const std::uint64_t size = sizes.Between(w.minSize, w.maxSize);
    fs::create_directories((tree / name).parent_path());
    Output file(tree / name);
    for (std::uint64_t left = size; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      for (std::size_t k = 0; k < n; k += 8) {
        const std::uint64_t r = bytes.Next();
        std::memcpy(chunk.data() + k, &r, std::min<std::size_t>(8, n - k));
      }
      file.Write(chunk.data(), n);
      left -= n;
    }
    file.Close();
    fileSizes.push_back(size);
  }

  // Then the archive: the stored files copied back from the tree in the directory's order.
  Output archive(dir / "Data.rwd");
  Output entries(dir / "entries.txt");
  const char header[tamwick::tgck::kHeaderSize] = {'T', 'G', 'C', 'K'};
  archive.Write(header, sizeof header);
  std::uint64_t dataEnd = 0;  // from the data area start, which follows the header directly
  std::vector<Stored> stored;
  for (int i : StoreOrder(w)) {
    const std::string name = FileName(w, i);
    const std::uint64_t size = fileSizes[static_cast<std::size_t>(i)];
    if (tamwick::tgck::kHeaderSize + dataEnd + size >
        static_cast<std::uint64_t>(tamwick::tgck::kMaxPosition)) {
      throw std::runtime_error("workload too large for one archive");
    }
    CopyInto(archive, tree / name, size, chunk);
    entries.Write(name.data(), name.size());
    entries.Write("\n", 1);
    stored.push_back({name, static_cast<std::uint32_t>(dataEnd), static_cast<std::uint32_t>(size)});
    dataEnd += size;
  }
  entries.Close();

  // The directory follows the stored files; the trailer closes the archive.
  std::string directory;
  PutLe32(directory, static_cast<std::uint32_t>(stored.size()));
  for (const Stored& s : stored) {
    PutLe16(directory, static_cast<std::uint16_t>(s.name.size()));
    for (char c : s.name) PutLe16(directory, static_cast<unsigned char>(c));
    PutLe32(directory, s.offset);
    PutLe32(directory, 0);
    PutLe32(directory, s.size);
    for (int k = 0; k < 3; ++k) PutLe32(directory, 0);
  }
  archive.Write(directory.data(), directory.size());

  std::string trailer(tamwick::tgck::kTrailerSize, '\0');
  auto putWord = [&](std::size_t record, std::uint32_t value) {
    std::string word;
    PutLe32(word, value);
    trailer.replace(record * tamwick::tgck::kTrailerRecordSize + tamwick::tgck::kTrailerWordOffset,
                    4, word);
  };
  putWord(tamwick::tgck::kDataAreaOffsetRecord, 0);
  putWord(tamwick::tgck::kDirectoryOffsetRecord, static_cast<std::uint32_t>(dataEnd));
  archive.Write(trailer.data(), trailer.size());
  archive.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s small|alternating|medium|large DIR\n", argv[0]);
    return 2;
  }
  for (const Workload& w : kWorkloads) {
    if (std::strcmp(argv[1], w.name) != 0) continue;
    try {
      fs::create_directories(argv[2]);
      Generate(w, argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tamwick-bench-gen: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "tamwick-bench-gen: unknown workload %s\n", argv[1]);
  return 2;
}

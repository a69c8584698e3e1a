// The archive browser's index on a large archive: how long opening takes and how much memory it
// holds, and what extracting one entry reads. bench/browse drives it.
//
//   tamwick-bench-index make ARCHIVE ENTRIES FOLDERS SIZE   an archive of ENTRIES files of SIZE
//                                                           bytes (the middle one 1 KiB at
//                                                           most), over FOLDERS folders
//   tamwick-bench-index open ARCHIVE                        open it, sort its largest folder,
//                                                           filter it; times and memory as
//                                                           "key value" lines
//   tamwick-bench-index first-rows ARCHIVE                  open it and name the first rows
//                                                           only, for timing the process
//   tamwick-bench-index extract-one ARCHIVE ENTRY TARGET    unpack one entry by its place; the
//                                                           bytes this process read
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "archive/extract/extractor.h"
#include "archive/tgck/tgck_format.h"
#include "browser/archive_index.h"

namespace {

using Clock = std::chrono::steady_clock;
using tamwick::browser::ArchiveIndex;
using tamwick::browser::Row;

void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Streams the archive: header, the stored files, the directory, the trailer.
void Make(const std::string& path, std::uint32_t entries, std::uint32_t folders,
          std::uint32_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write("TGCK\0\0\0\0\0\0\0\0", tamwick::tgck::kHeaderSize);
  std::string bytes(size, 'x');
  auto sizeOf = [&](std::uint32_t i) { return i == entries / 2 ? std::min(size, 1024u) : size; };
  for (std::uint32_t i = 0; i < entries; ++i) {
    bytes[0] = static_cast<char>('a' + i % 26);
    out.write(bytes.data(), static_cast<std::streamsize>(sizeOf(i)));
  }
  std::string dir;
  Put32(dir, entries);
  const std::uint32_t perFolder = std::max<std::uint32_t>(1, entries / std::max(1u, folders));
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t folder = i / perFolder;
    const std::string name = "data/folder" + std::to_string(folder / 100) + "/sub" +
                             std::to_string(folder % 100) + "/file" + std::to_string(i) + ".dat";
    dir.push_back(static_cast<char>(name.size()));
    dir.push_back(static_cast<char>(name.size() >> 8));
    for (const char c : name) {
      dir.push_back(c);
      dir.push_back('\0');
    }
    Put32(dir, offset);
    Put32(dir, 0);
    Put32(dir, sizeOf(i));
    offset += sizeOf(i);
    for (int w = 0; w < 3; ++w) Put32(dir, 0);
    if (dir.size() > (1 << 20)) {
      out.write(dir.data(), static_cast<std::streamsize>(dir.size()));
      dir.clear();
    }
  }
  out.write(dir.data(), static_cast<std::streamsize>(dir.size()));
  std::string trailer(tamwick::tgck::kTrailerSize, '\0');
  std::string word;
  Put32(word, offset);  // the directory, from the data area
  trailer.replace(tamwick::tgck::kTrailerRecordSize + tamwick::tgck::kTrailerWordOffset, 4, word);
  out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// A figure of /proc/self/io ("rchar", "read_bytes").
long long IoBytes(const char* key) {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return -1;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Open(const std::string& path, bool firstRowsOnly) {
  const long idle = StatusKiB("VmRSS");
  ArchiveIndex index;
  auto start = Clock::now();
  if (index.Open(path) != tamwick::OpenStatus::kOk) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), index.problem().c_str());
    return 1;
  }
  // The first rows a window shows: the top folder's, named.
  std::vector<Row> rows = index.Children(tamwick::browser::kTopFolder);
  for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 50); ++i) index.ShownName(rows[i]);
  const double open = MillisecondsSince(start);
  const long afterOpen = StatusKiB("VmHWM");
  if (firstRowsOnly) {
    std::printf("open_ms %.1f\n", open);
    return 0;
  }

  // The largest folder, sorted by name, and a filter over everything.
  tamwick::browser::FolderId largest = 0;
  for (tamwick::browser::FolderId f = 0; f < index.folderCount(); ++f) {
    if (index.Files(f).size() > index.Files(largest).size()) largest = f;
  }
  start = Clock::now();
  rows = index.Children(largest);
  index.Sort(rows, tamwick::browser::SortKey::kName, true);
  const double sort = MillisecondsSince(start);
  start = Clock::now();
  const std::size_t found = index.Filter("7.dat").size();
  const double filter = MillisecondsSince(start);

  const long peak = StatusKiB("VmHWM");
  const double entries = std::max<double>(1, index.entryCount());
  std::printf("entries %u\nfolders %u\n", index.entryCount(), index.folderCount());
  std::printf("open_ms %.1f\n", open);
  std::printf("idle_rss_kib %ld\n", idle);
  std::printf("open_peak_bytes_per_entry %.1f\n", (afterOpen - idle) * 1024.0 / entries);
  std::printf("largest_folder_rows %zu\nsort_by_name_ms %.1f\n", rows.size(), sort);
  std::printf("filter_ms %.1f\nfilter_found %zu\n", filter, found);
  std::printf("peak_bytes_per_entry %.1f\n", (peak - idle) * 1024.0 / entries);
  return 0;
}

class SilentHost : public tamwick::ExtractHost {
 public:
  void BeginArchive(const std::string&) override {}
  void BadArchive(tamwick::BadArchiveKind, const std::string&, const std::string&) override {}
  void SetRange(std::int32_t, std::uint64_t) override {}
  void EntryStarted(const tamwick::EntryInHand&) override {}
  tamwick::OverwriteAnswer AskOverwrite(const std::string&,
                                        std::optional<tamwick::FileTime>) override {
    return tamwick::OverwriteAnswer::kYes;
  }
  void Failure(const tamwick::ExtractFailure& failure) override {
    std::fprintf(stderr, "%s\n", failure.LogLine().c_str());
  }
  bool EntryDone() override { return false; }
  bool Pulse() override { return false; }
  void EndArchive() override {}
};

int ExtractOne(const std::string& path, tamwick::browser::EntryId entry, std::string target) {
  ArchiveIndex index;
  const long long before = IoBytes("rchar");
  if (index.Open(path) != tamwick::OpenStatus::kOk || entry >= index.entryCount()) return 1;
  const long long opened = IoBytes("rchar");
  const auto selection = index.Selection(std::vector<Row>{Row::Entry(entry)});
  SilentHost host;
  if (target.empty() || target.back() != '/') target += '/';
  const tamwick::ExtractSummary summary = tamwick::ExtractArchive(path, target, host, *selection);
  const long long after = IoBytes("rchar");
  std::printf("entry_size %u\nwritten %d\n", index.Size(entry), summary.written);
  std::printf("read_opening %lld\nread_extracting %lld\n", opened - before, after - opened);
  return summary.written == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 6) {
    Make(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])),
         static_cast<std::uint32_t>(std::stoul(argv[4])),
         static_cast<std::uint32_t>(std::stoul(argv[5])));
    return 0;
  }
  if ((mode == "open" || mode == "first-rows") && argc == 3) {
    return Open(argv[2], mode == "first-rows");
  }
  if (mode == "extract-one" && argc == 5) {
    return ExtractOne(argv[2], static_cast<tamwick::browser::EntryId>(std::stoul(argv[3])),
                      argv[4]);
  }
  std::fprintf(stderr,
               "usage: tamwick-bench-index make ARCHIVE ENTRIES FOLDERS SIZE | open ARCHIVE | "
               "first-rows ARCHIVE | extract-one ARCHIVE ENTRY TARGET\n");
  return 2;
}

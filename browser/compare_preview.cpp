/*
 * Prepares two versions of an entry for comparison, as aligned text or as a hex dump. OtherSide
 * supplies the bytes of the other version, from a file under a folder or from an entry of a second
 * archive, which is opened at the first read and then kept. LineUp turns two texts into columns of
 * equal row count. For binary data, FirstDifference gives an offset, HexStart the row to begin at
 * and HexAround the dump, whose bytes must begin at that start.
 */
#include "browser/compare_preview.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/tgck/entry_name.h"
#include "archive/tgck/tgck_reader.h"
#include "sysutils/paths.h"

namespace tamwick::browser {

namespace {

constexpr std::size_t kRowBytes = 16;
constexpr std::uint64_t kRowsBefore = 2;
constexpr std::uint64_t kRowsShown = 16;

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, so LineUp finds
// them equal. A carriage return stays part of its line.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The rows of both columns, kept until the texts are joined.
struct Columns {
  std::vector<std::string> left, right;
  std::size_t changed = 0;
  void Row(std::string leftRow, std::string rightRow) {
    left.push_back(std::move(leftRow));
    right.push_back(std::move(rightRow));
  }
};

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Tests the index, not whether text is empty: a blank first row still needs its newline, or
    // the two columns would slip against each other.
    if (i > 0) text += '\n';
    text += rows[i];
  }
  return text;
}

// A run of lines only the first has beside the run only the second has, row by row.
void PairRuns(std::vector<std::string>& removed, std::vector<std::string>& added,
              Columns& columns) {
  // The shorter run is padded with blank rows. Three removed lines beside one added make three
  // rows, yet count as four changes.
  const std::size_t rows = std::max(removed.size(), added.size());
  for (std::size_t row = 0; row < rows; ++row) {
    columns.Row(row < removed.size() ? "- " + removed[row] : std::string(),
                row < added.size() ? "+ " + added[row] : std::string());
  }
  columns.changed += removed.size() + added.size();
  removed.clear();
  added.clear();
}

std::filesystem::path ToPath(const std::string& text) {
  // Going through u8string makes the path read the bytes as UTF-8 whatever the platform's narrow
  // encoding is.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

OtherSide::OtherSide(std::string source, bool archive)
    : source_(std::move(source)), archive_(archive) {}

OtherSide::~OtherSide() = default;

std::string OtherSide::TypeOf(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Cutting the folders off
  // first keeps a dot in "v1.2/readme" from counting as an extension.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool OtherSide::OpenArchive(std::string& problem) {
  if (index_) return true;
  auto index = std::make_unique<ArchiveIndex>();
  if (index->Open(source_) != OpenStatus::kOk) {
    problem = index->problem();
    return false;
  }
  std::vector<std::string_view> levels;
  std::string path;
  for (EntryId id = 0; id < index->entryCount(); ++id) {
    if (index->Status(id) != EntryStatus::kWhole && index->Status(id) != EntryStatus::kCutShort)
      continue;
    const std::string name = index->StoredName(id);
    if (SplitEntryName(name, levels) != NameVerdict::kOk) continue;
    JoinLevels(levels, '/', path);
    // Keyed by the cleaned levels, not the stored name, so Read must be given '/' paths. When two
    // entries share a path, the later one wins.
    entries_[path] = id;
  }
  // Set last, since a set index_ means the map is filled; after a failed open the next call tries
  // again.
  index_ = std::move(index);
  return true;
}

std::optional<std::string> OtherSide::Read(const std::string& path, std::uint64_t offset,
                                           std::size_t limit, std::string& problem) {
  if (!archive_) {
    std::ifstream file(ToPath(source_ + kHostRules.separator + path), std::ios::binary);
    if (file) file.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(limit, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(limit));
    // Reaching the end also sets the fail state, so a short or empty read there is a result, not
    // an error. A file that did not open has read nothing and is not at its end, which lands here.
    if (file.bad() || (!file && file.gcount() == 0 && !file.eof())) {
      problem = "cannot be read";
      return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
  }
  if (!OpenArchive(problem)) return std::nullopt;
  const auto found = entries_.find(path);
  if (found == entries_.end()) {
    problem = "not in the other archive";
    return std::nullopt;
  }
  SystemError error = 0;
  std::string bytes = index_->ReadBytes(found->second, offset, limit, &error);
  if (error != 0) {
    problem = SystemErrorText(error);
    return std::nullopt;
  }
  return bytes;
}

SideBySide LineUp(std::string_view first, std::string_view second) {
  dtl::Diff<std::string> diff(LinesOf(first), LinesOf(second));
  diff.compose();
  Columns columns;
  std::vector<std::string> removed, added;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_DELETE) {
      removed.push_back(line);
    } else if (info.type == dtl::SES_ADD) {
      added.push_back(line);
    } else {
      // Flushes the pending runs first, so that they stand above the common line that ends them.
      PairRuns(removed, added, columns);
      columns.Row("  " + line, "  " + line);
    }
  }
  // Changes at the very end have no common line after them to flush them.
  PairRuns(removed, added, columns);
  return {Joined(columns.left), Joined(columns.right), columns.changed};
}

std::optional<std::uint64_t> FirstDifference(std::string_view first, std::string_view second) {
  const auto [a, b] = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
  // When one is a prefix of the other, the difference is at the shorter one's end: "abc" and
  // "abcd" give 3.
  if (a == first.end() && b == second.end()) return std::nullopt;
  return static_cast<std::uint64_t>(a - first.begin());
}

std::uint64_t HexStart(std::uint64_t offset) {
  const std::uint64_t row = offset / kRowBytes;
  // Offset 100 is in row 6, so the dump starts at row 4, byte 64. The test keeps the unsigned
  // subtraction from wrapping in the first rows.
  return (row > kRowsBefore ? row - kRowsBefore : 0) * kRowBytes;
}

std::string HexAround(std::string_view bytes, std::uint64_t start, std::uint64_t offset) {
  std::string text;
  char cell[24];
  for (std::uint64_t row = 0; row < kRowsShown; ++row) {
    const std::uint64_t from = start + row * kRowBytes;
    // Rows go on past the end of the bytes until the one holding offset is shown, so the side that
    // ended early still marks the place, with "--".
    if (from - start >= bytes.size() && from > offset) break;
    std::snprintf(cell, sizeof cell, "%08llX ", static_cast<unsigned long long>(from));
    if (!text.empty()) text += '\n';
    text += cell;
    for (std::uint64_t at = from; at < from + kRowBytes; ++at) {
      text += at == offset ? '>' : ' ';
      if (at - start < bytes.size()) {
        // The cast keeps bytes from 80 up from being sign-extended and printed as eight digits.
        std::snprintf(cell, sizeof cell, "%02X", static_cast<unsigned char>(bytes[at - start]));
        text += cell;
      } else {
        text += at == offset ? "--" : "  ";
      }
    }
  }
  return text;
}

}  // namespace tamwick::browser

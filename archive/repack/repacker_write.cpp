#include "archive/repack/repacker_p.h"

#include "archive/repack/source_copy.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/plural.h"

namespace tamwick::repack {
namespace {

// No byte of the new archive may lie past what a signed 32-bit position reaches.
constexpr std::uint64_t kLongestArchive = tgck::kMaxPosition;

using tgck::Le16;

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// ---- the layout

// What of the original's layout the new archive does not keep: it writes the plain layout, and
// an unchanged folder gives the original back byte for byte only where that was the original's.
void Repacker::NoteNormalised() {
  const auto fileSize = static_cast<std::uint64_t>(reader_->fileSize());
  if (dataAreaStart_ != static_cast<std::int64_t>(tgck::kHeaderSize)) {
    Note("normalised: the data area started at position " + std::to_string(dataAreaStart_) +
         "; it now starts right after the header");
  }
  // The stored files in the order a plain archive holds them, shared ones once.
  std::map<std::int64_t, std::int64_t> placed;  // start -> end
  std::int64_t cursor = dataAreaStart_;
  bool inOrder = true;
  for (const Planned& p : plan_) {
    if (p.storedSize == 0) continue;
    const std::int64_t end = p.start + p.storedSize;
    auto after = placed.upper_bound(p.start);
    if (after != placed.begin() && std::prev(after)->second >= end) continue;
    inOrder = inOrder && p.start == cursor;
    placed.emplace(p.start, end);
    cursor += p.storedSize;
  }
  if (!inOrder) {
    Note("normalised: the stored files now follow one another in directory order, each whole");
  }
  const std::int64_t directoryEnd = directoryStart_ +
                                    static_cast<std::int64_t>(tgck::kEntryCountSize) +
                                    static_cast<std::int64_t>(directory_.size());
  if (inOrder && directoryStart_ != cursor) {
    Note("normalised: the directory now follows the stored files directly");
  }
  if (static_cast<std::uint64_t>(directoryEnd) + tgck::kTrailerSize != fileSize) {
    Note("normalised: the trailer now follows the directory directly");
  }
  // Bytes that neither the header, the directory, the trailer nor any entry addresses.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  ranges.reserve(plan_.size() + 3);
  ranges.emplace_back(0, tgck::kHeaderSize);
  ranges.emplace_back(directoryStart_, directoryEnd);
  ranges.emplace_back(fileSize - tgck::kTrailerSize, fileSize);
  for (const Planned& p : plan_) {
    const std::int64_t end = std::min<std::int64_t>(p.start + p.storedSize, fileSize);
    if (p.start >= 0 && end > p.start) ranges.emplace_back(p.start, end);
  }
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t covered = 0;
  std::int64_t reached = 0;
  for (const auto& [start, end] : ranges) {
    const std::int64_t from = std::max(start, reached);
    if (end > from) covered += static_cast<std::uint64_t>(end - from);
    reached = std::max(reached, end);
  }
  if (covered < fileSize) {
    Note("normalised: " + Count(fileSize - covered, "byte", "bytes") +
         " that no entry addresses left out");
  }
}

namespace {

// Whether a new archive whose bytes before the trailer end at `end` lies in the format's reach.
bool Fits(std::uint64_t end) {
  return end + tgck::kTrailerSize <= kLongestArchive;
}

}  // namespace

// False after telling that `what` takes the new archive out of the format's reach.
bool Repacker::TooFar(const std::string& what) {
  Error(what + " takes the new archive " + PastTheFormatText());
  return false;
}

// Places every entry's bytes: in directory order from the data area's start, without gaps; an
// entry that keeps the original's bytes shares them with an earlier one that kept the same.
bool Repacker::LayOut() {
  std::map<std::int64_t, std::pair<std::int64_t, std::uint64_t>> kept;  // start -> end, offset
  std::uint64_t cursor = 0;
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    Planned& p = plan_[i];
    p.offset = static_cast<std::uint32_t>(cursor);
    if (p.size == 0) continue;
    const bool original = p.fate != Fate::kChanged;
    if (original) {
      const std::int64_t end = p.start + p.storedSize;
      auto after = kept.upper_bound(p.start);
      if (after != kept.begin() && std::prev(after)->second.first >= end) {
        const auto& [start, placed] = *std::prev(after);
        p.offset = static_cast<std::uint32_t>(placed.second + (p.start - start));
        continue;
      }
      kept.emplace(p.start, std::make_pair(end, cursor));
    }
    p.emits = true;
    cursor += p.size;
    if (!Fits(tgck::kHeaderSize + cursor)) {
      std::string what = EntryText(static_cast<std::int32_t>(i + 1), NameOf(p));
      if (p.fate == Fate::kChanged)
        what += " with the " + std::to_string(p.size) + " bytes of its file";
      return TooFar(what);
    }
  }
  for (Added& a : added_) {
    a.offset = static_cast<std::uint32_t>(cursor);
    cursor += a.stat.size;
    if (!Fits(tgck::kHeaderSize + cursor)) {
      return TooFar(FolderPath(a.path) + " (" + std::to_string(a.stat.size) + " bytes)");
    }
  }
  dataEnd_ = cursor;
  std::uint64_t records = 0;
  for (const Added& a : added_) records += tgck::RecordSize(a.name.size());
  const std::uint64_t end =
      tgck::kHeaderSize + cursor + tgck::kEntryCountSize + directory_.size() + records;
  return Fits(end) ||
         TooFar("the directory of " + Count(plan_.size() + added_.size(), "entry", "entries"));
}

// The stored name of a planned entry, read back from the directory held.
std::string Repacker::NameOf(const Planned& planned) const {
  const char* record = directory_.data() + planned.record;
  const std::size_t units = Le16(record);
  std::u16string name;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = Le16(record + tgck::kNameLengthSize + 2 * i);
    if (unit == 0) break;
    name.push_back(unit);
  }
  return ToUtf8(name);
}

// ---- the writing

// False after telling why the new archive cannot take its name.
bool Repacker::CheckOutput() {
  if (inPlace_) return true;
  outputIdentity_ = IdentityOfPath(output_);
  const FileIdentity original = original_.empty() ? FileIdentity{} : IdentityOfPath(original_);
  if (original.known() && outputIdentity_ == original) {
    Error(DisplayText(output_) + ": is " + DisplayText(original_) +
          " itself; give another name, or --in-place to replace it");
    return false;
  }
  if (outputIdentity_.known() && !replace_) return Exists();
  return true;
}

bool Repacker::Exists() {
  summary_.exists = true;
  Error(DisplayText(output_) + ": exists, and is not to be replaced");
  return false;
}

bool Repacker::Written(SystemError err) {
  if (err == 0) return true;
  Error(DisplayText(output_) + ": cannot be written: " + SystemErrorText(err));
  return false;
}

bool Repacker::Write() {
  const std::string absolute = AbsoluteOf(output_);
  const std::string folder = ExtractFilePath(absolute);
  const std::string leaf = ExtractFileName(absolute);
  if (leaf.empty()) {
    Error(DisplayText(output_) + ": names a folder, not a file");
    return false;
  }
  std::unique_ptr<TargetFolder> target = disk_.OpenTarget(folder);
  const FolderResult root = target->OpenRoot();
  if (root.kind != FolderResult::Kind::kOk) {
    Error(DisplayText(output_) + ": its folder cannot be opened: " + SystemErrorText(root.error));
    return false;
  }
  const FileProbe probe = target->Probe(leaf);
  const char* inTheWay = nullptr;
  switch (probe.kind) {
    case FileProbe::Kind::kNothing:
    case FileProbe::Kind::kFile:
      break;
    case FileProbe::Kind::kLink:
      inTheWay = "a symbolic link; give the path of the file itself";
      break;
    case FileProbe::Kind::kFolder:
      inTheWay = "a folder of that name is in the way";
      break;
    case FileProbe::Kind::kSpecial:
      inTheWay = "something other than a file is in the way";
      break;
    case FileProbe::Kind::kFailed:
      return Written(probe.error);
  }
  if (inTheWay != nullptr) {
    Error(DisplayText(output_) + ": " + inTheWay);
    return false;
  }
  const bool replacing = probe.kind == FileProbe::Kind::kFile;
  if (replacing && !replace_ && !inPlace_) return Exists();
  OutputResult out = replacing ? target->CreateReplacement(leaf, probe) : target->CreateNew(leaf);
  if (!out.output) return Written(out.error);
  TgckWriter writer(*out.output);
  if (!Written(writer.Append(header_)) || !WriteData(writer) || !WriteDirectory(writer) ||
      !Written(writer.Append(TrailerWith(trailer_, static_cast<std::uint32_t>(dataEnd_)))) ||
      !Written(writer.Flush())) {
    return false;  // the output goes, and with it every byte written
  }
  // The original is read no more; Windows replaces no file that is open.
  window_.reset();
  reader_.reset();
  return Written(target->Commit(std::move(out.output)));
}

bool Repacker::WriteData(TgckWriter& writer) {
  for (const Planned& p : plan_) {
    if (!p.emits) continue;
    if (p.fate == Fate::kChanged) {
      if (!CopyFile(writer, NameOf(p), p.stat)) return false;
    } else if (!CopyOriginal(writer, p.start, p.size)) {
      return false;
    }
  }
  for (const Added& a : added_) {
    if (!a.folder && !CopyFile(writer, a.path, a.stat)) return false;
  }
  return true;
}

bool Repacker::WriteDirectory(TgckWriter& writer) {
  const std::size_t count = plan_.size() + added_.size();
  if (!Written(writer.Append(LittleEndian32(static_cast<std::uint32_t>(count))))) return false;
  const std::string_view records = directory_;
  for (const Planned& p : plan_) {
    const std::string record = RecordWith(records.substr(p.record, p.recordSize), p.offset,
                                          static_cast<std::uint32_t>(p.size));
    if (!Written(writer.Append(record))) return false;
  }
  for (const Added& a : added_) {
    const std::string record =
        NewRecord(a.name, a.offset, static_cast<std::uint32_t>(a.folder ? 0 : a.stat.size));
    if (!Written(writer.Append(record))) return false;
  }
  return true;
}

bool Repacker::CopyOriginal(TgckWriter& writer, std::int64_t start, std::uint64_t size) {
  for (std::uint64_t done = 0; done < size;) {
    if (Stopped()) return false;
    const std::span<char> room = writer.Room();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), size - done));
    SystemError error = 0;
    const char* bytes = window_->At(start + static_cast<std::int64_t>(done), n, error);
    if (bytes == nullptr) {
      Error(DisplayText(original_) + ": cannot be read: " + ReadProblem(error));
      return false;
    }
    std::memcpy(room.data(), bytes, n);
    if (!Written(writer.Filled(n))) return false;
    done += n;
  }
  return true;
}

// The file at `path` (a stored name, or a path below the folder) exactly as it was looked at:
// anything else, a byte more or less, another file, is a file that changed while it was read.
bool Repacker::CopyFile(TgckWriter& writer, std::string_view path, const SourceStat& stat) {
  if (Stopped()) return false;
  if (SplitEntryName(path, levels_) != NameVerdict::kOk) SplitPath(path, levels_);
  JoinLevels(levels_, path_);
  SourceOpen open = folder_->Open(levels_);
  const bool same =
      open.kind == SourceOpen::Kind::kFile && open.stat == stat && (hardLinks_ || open.names <= 1);
  SystemError error = 0;
  const SourceCopy copy = same ? CopySourceFile(
                                     *open.file, stat, writer, [&] { return Stopped(); },
                                     [&](SystemError e) { return Written(e); }, error)
                               : SourceCopy::kChanged;
  if (copy == SourceCopy::kReadFailed) {
    Error(FolderPath(path_) + ": cannot be read: " + SystemErrorText(error));
  } else if (copy == SourceCopy::kChanged) {
    Error(FolderPath(path_) + ": changed while repack read it; run it again");
  }
  return copy == SourceCopy::kWhole;
}

}  // namespace tamwick::repack

// Saving a change list: the net result written front to back into a temporary file beside the
// archive, which takes the archive's name only when it is complete.
#include <algorithm>
#include <filesystem>

#include "archive/disk/free_space.h"
#include "archive/repack/change_list.h"
#include "archive/repack/change_list_model.h"
#include "archive/repack/source_copy.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "archive/tgck/tgck_writer.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/paths.h"

namespace tamwick {
namespace {

// Runs of the archive's own bytes at least this long are copied in the kernel where the system
// can; shorter ones go through the writer's buffer with the bytes around them.
constexpr std::uint64_t kKernelCopyAbove = 1 << 20;
// Marks a row in sharesWith_ that has its own bytes written; row ids count up from zero and stay
// far below it.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

std::string Quoted(std::string_view name) {
  return "\"" + DisplayText(name) + "\"";
}

// Lets a long copy ask the host for a stop while it runs. The number it is handed is ignored: the
// callback alone decides.
class HostWatch : public CopyWatch {
 public:
  explicit HostWatch(std::function<bool()> stop) : stop_(std::move(stop)) {}
  bool Abandon(std::uint64_t) override { return stop_(); }

 private:
  std::function<bool()> stop_;
};

// Carries out one save: checks, then layout, then writing, each resting on what the step before
// left in the members. count_ and records_ add up from zero and are not reset, so a Saver serves a
// single Run. It works on the caller's model by reference and gives up the model's reader just
// before the commit.
class Saver {
 public:
  Saver(ChangeList::Model& model, Disk& disk, RepackHost& host)
      : m_(model), disk_(disk), host_(host) {}

  SaveSummary Run(const SaveRequest& request);
  const std::string& output() const { return output_; }

 private:
  bool CheckOutput(const SaveRequest& request);
  bool CheckInPlace();
  bool CheckRows();
  bool CheckSources();
  SourceFolder* FolderOf(std::uint32_t root);
  bool LayOut();
  void Share();
  bool CheckSpace();
  bool Write();
  OutputResult CreateOutput(TargetFolder& target);
  bool WriteData(TgckWriter& writer, OutputFile& out);
  bool CopyRun(TgckWriter& writer, OutputFile& out, std::int64_t start, std::uint64_t size);
  bool CopySource(TgckWriter& writer, const StagedSource& source);
  bool WriteDirectory(TgckWriter& writer);
  std::string RecordOf(std::uint32_t id) const;
  bool Stopped();
  bool Written(SystemError error);
  void Error(const std::string& text);
  std::string SourceText(const StagedSource& source) const;

  ChangeList::Model& m_;
  Disk& disk_;
  RepackHost& host_;
  SaveSummary summary_;
  int errors_ = 0;
  std::string output_;
  bool inPlace_ = false;
  bool replace_ = false;
  std::vector<std::unique_ptr<SourceFolder>> folders_;  // by root, opened when first needed
  // Offsets count from the end of the header, where the layout's cursor starts at zero.
  std::vector<std::uint32_t> offset_;                   // of every row written
  std::vector<std::uint32_t> sharesWith_;               // a row whose bytes it shares; kNone
  // False for rows no longer live and for new folders with entries below them. Sharing, layout,
  // data and directory all go by it, which keeps them in agreement.
  std::vector<bool> kept_;                              // written at all
  // The total of the data bytes written, header not counted; the trailer gets it.
  std::uint64_t dataEnd_ = 0;
  std::uint64_t records_ = 0;
  std::int32_t count_ = 0;
};

void Saver::Error(const std::string& text) {
  ++errors_;
  host_.Line(RepackLine::kError, text);
}

// The answer sticks: after the first yes the host is not asked again, so every later step of the
// save sees the stop too.
bool Saver::Stopped() {
  if (!summary_.stopped && host_.Stop()) summary_.stopped = true;
  return summary_.stopped;
}

// Tells a write error and turns it into false, so that the writing steps can be chained and end at
// the first failure; zero is success.
bool Saver::Written(SystemError error) {
  if (error == 0) return true;
  Error(DisplayText(output_) + ": cannot be written: " + SystemErrorText(error));
  return false;
}

std::string Saver::SourceText(const StagedSource& source) const {
  const std::string& root = m_.roots[source.root];
  std::string path = root;
  // A root that already ends in either separator gets no second one: "files/" and "a.txt" give
  // "files/a.txt".
  if (!path.empty() && path.back() != '/' && path.back() != kHostRules.separator) {
    path += kHostRules.separator;
  }
  return DisplayText(path + ToRuleSeparators(source.path));
}

// ---- the checks made before a byte is written

bool Saver::CheckOutput(const SaveRequest& request) {
  // An empty output asks for a save in place. The early return below skips the test for an
  // existing file, which would otherwise refuse the archive's own name.
  inPlace_ = request.output.empty();
  output_ = inPlace_ ? m_.archive : request.output;
  replace_ = request.replace;
  if (inPlace_) return CheckInPlace();
  const FileIdentity archive = IdentityOfPath(m_.archive);
  const FileIdentity output = IdentityOfPath(output_);
  // Identities are compared, not paths, so another spelling of the archive's path is caught as
  // well. The known() test keeps two files without an identity from passing for the same one.
  if (archive.known() && archive == output) {
    Error(DisplayText(output_) + ": is the archive itself; save in place to replace it");
    return false;
  }
  if (output.known() && !replace_) {
    summary_.exists = true;
    Error(DisplayText(output_) + ": exists, and is not to be replaced");
    return false;
  }
  return true;
}

// A link would be replaced by a file, and a file with other names would be parted from them.
bool Saver::CheckInPlace() {
  const std::string absolute = AbsoluteOf(m_.archive);
  OpenedSource opened = OpenSourceFolder(ExtractFilePath(absolute));
  if (!opened.folder) return true;  // the writing tells
  const std::string leaf = ExtractFileName(absolute);
  // The levels are views into leaf, which therefore has to outlive the call to Open.
  const std::vector<std::string_view> levels{leaf};
  const SourceOpen open = opened.folder->Open(levels);
  if (open.kind == SourceOpen::Kind::kLink) {
    Error(DisplayText(m_.archive) +
          ": a symbolic link; saving in place would put a file where the link is. Save it "
          "under another name");
    return false;
  }
  if (open.kind == SourceOpen::Kind::kFile && open.names > 1) {
    Error(DisplayText(m_.archive) + ": one file under " + std::to_string(open.names) +
          " names (hard links); saving in place would part it from the others. Save it under "
          "another name");
    return false;
  }
  return true;
}

// Entries whose bytes the archive holds only in part cannot be written whole.
bool Saver::CheckRows() {
  bool ok = true;
  for (const std::uint32_t id : m_.incomplete) {
    const EntryRow& row = m_.rows[id];
    // A deleted entry is not written, and one with a staged source takes its bytes from that file,
    // so neither needs what the archive lacks.
    if (!row.live || row.source >= 0) continue;
    Error(DisplayText(m_.archive) + ": entry " + std::to_string(id + 1) + " " +
          Quoted(m_.NameOf(row)) +
          ": the archive holds only part of its bytes; replace or delete it first");
    // The loop goes on, so that one attempt names every such entry.
    ok = false;
  }
  return ok;
}

// A folder that opens is kept for the rest of the save, so the check and the later copy go through
// the same one. A root that fails to open leaves null and is tried again at the next call.
SourceFolder* Saver::FolderOf(std::uint32_t root) {
  if (folders_.size() < m_.roots.size()) folders_.resize(m_.roots.size());
  if (!folders_[root]) folders_[root] = OpenSourceFolder(m_.roots[root]).folder;
  return folders_[root].get();
}

// Every file to read must be as it was staged: otherwise nothing is written.
bool Saver::CheckSources() {
  bool ok = true;
  for (const EntryRow& row : m_.rows) {
    if (!row.live || row.source < 0) continue;
    const StagedSource& source = m_.sources[static_cast<std::size_t>(row.source)];
    SourceFolder* folder = FolderOf(source.root);
    SourceOpen open;
    if (folder != nullptr) open = folder->Open(LevelsOf(source.path));
    // Only the stat is compared here, the contents are not read; CopySource opens the file and
    // compares again when its turn comes.
    if (open.kind == SourceOpen::Kind::kFile && open.stat == source.stat) continue;
    Error(SourceText(source) + ": " + (open.kind == SourceOpen::Kind::kFile ? "changed" : "gone") +
          " since it was staged for " + Quoted(m_.NameOf(row)) + "; stage it again");
    ok = false;
  }
  return ok;
}

// ---- the layout

// Entries that keep the archive's bytes and lie inside bytes another such entry keeps share
// them, as they did in the archive.
void Saver::Share() {
  std::vector<std::uint32_t> order;
  for (std::uint32_t id = 0; id < m_.rows.size(); ++id) {
    const EntryRow& row = m_.rows[id];
    // Empty entries stay out, having no bytes to share; staged and new ones take nothing from the
    // archive's data.
    if (kept_[id] && row.source < 0 && row.record != kNewRecord && row.size > 0) {
      order.push_back(id);
    }
  }
  const auto& rows = m_.rows;
  // By start, then the longer first, so an entry that contains another comes before it. The id
  // settles ties, which makes the result the same each time.
  std::sort(order.begin(), order.end(), [&rows](std::uint32_t a, std::uint32_t b) {
    if (rows[a].start != rows[b].start) return rows[a].start < rows[b].start;
    if (rows[a].size != rows[b].size) return rows[a].size > rows[b].size;
    return a < b;
  });
  std::uint32_t cover = kNone;
  for (const std::uint32_t id : order) {
    const std::int64_t end = rows[id].start + rows[id].size;
    // With a cover at 100 of 50 bytes, an entry at 120 of 10 ends at 130, within 150, and shares.
    // One at 140 of 20 ends at 160: it overlaps only in part and is written whole by itself.
    if (cover != kNone && end <= rows[cover].start + rows[cover].size) {
      sharesWith_[id] = cover;
    } else {
      // The new cover ends beyond the old one, and later entries start no earlier than it does, so
      // the old one need not be looked at again. A cover never shares with another row, so one
      // step from sharer to cover is enough.
      cover = id;
    }
  }
}

// Settles which rows are written, where their bytes go and how large the archive becomes, all
// before an output file exists. WriteData goes through the rows in the same order and skips the
// same ones; a change to either must be made in both, or offsets point at the wrong bytes.
bool Saver::LayOut() {
  const std::size_t n = m_.rows.size();
  offset_.assign(n, 0);
  sharesWith_.assign(n, kNone);
  kept_.assign(n, false);
  std::string key;
  bool folder = false;
  for (std::uint32_t id = 0; id < n; ++id) {
    const EntryRow& row = m_.rows[id];
    if (!row.live) continue;
    // A new folder with entries below it has no need of its own.
    const bool emptied = row.folder && m_.KeyOf(row, key, folder) && m_.Inside(key) > 1;
    kept_[id] = !emptied;
    if (emptied)
      host_.Line(RepackLine::kNote,
                 "left out, as files are below it: " + DisplayText(m_.NameOf(row)));
  }
  // Needs kept_ filled for all rows: an entry must not share the bytes of one that is not written.
  Share();
  std::uint64_t cursor = 0;
  for (std::uint32_t id = 0; id < n; ++id) {
    if (!kept_[id]) continue;
    ++count_;
    records_ += m_.rows[id].recordSize;
    offset_[id] = static_cast<std::uint32_t>(cursor);
    // A sharing row adds nothing to the data; the offset just given to it is provisional and
    // replaced in the second pass.
    if (sharesWith_[id] == kNone) cursor += m_.rows[id].size;
    // Tested after each row, so the cursor is not carried on past the limit and cut down to 32
    // bits. After the break the full size below is over the limit too, since it adds the directory
    // to the same cursor.
    if (tgck::kHeaderSize + cursor + tgck::kTrailerSize >
        static_cast<std::uint64_t>(tgck::kMaxPosition)) {
      break;
    }
  }
  // A pass of its own, because a cover can have a higher id than the row that shares with it. A
  // cover placed at 500 puts a sharer that began 20 bytes into it at 520.
  for (std::uint32_t id = 0; id < n; ++id) {
    const std::uint32_t shared = sharesWith_[id];
    if (shared == kNone) continue;
    offset_[id] =
        offset_[shared] + static_cast<std::uint32_t>(m_.rows[id].start - m_.rows[shared].start);
  }
  dataEnd_ = cursor;
  summary_.size =
      tgck::kHeaderSize + cursor + tgck::kEntryCountSize + records_ + tgck::kTrailerSize;
  if (summary_.size > static_cast<std::uint64_t>(tgck::kMaxPosition)) {
    Error(DisplayText(output_) + ": the changes take the archive " + PastTheFormatText());
    return false;
  }
  return true;
}

// Asks for the full new size even when saving in place, as the old archive stays on the disk until
// the commit. LayOut must have set summary_.size. Where the free space is not known the save goes
// ahead.
bool Saver::CheckSpace() {
  const std::optional<std::uint64_t> free = FreeSpaceAt(ExtractFilePath(AbsoluteOf(output_)));
  if (!free || *free >= summary_.size) return true;
  Error(DisplayText(output_) + ": the new archive needs " + std::to_string(summary_.size) +
        " bytes, and its disk has " + std::to_string(*free) + " free");
  return false;
}

// ---- the writing

OutputResult Saver::CreateOutput(TargetFolder& target) {
  const std::string leaf = ExtractFileName(AbsoluteOf(output_));
  // Looks at the name again, since something may have appeared there after CheckOutput ran.
  const FileProbe probe = target.Probe(leaf);
  const char* inTheWay = nullptr;
  switch (probe.kind) {
    case FileProbe::Kind::kNothing:
      return target.CreateNew(leaf);
    case FileProbe::Kind::kFile:
      if (!inPlace_ && !replace_) {
        summary_.exists = true;
        Error(DisplayText(output_) + ": exists, and is not to be replaced");
        // An empty result with no error means the reason has been told already; Write then adds no
        // second line.
        return {};
      }
      return target.CreateReplacement(leaf, probe);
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
      return OutputResult{nullptr, probe.error};
  }
  Error(DisplayText(output_) + ": " + inTheWay);
  return {};
}

// Writes header, data, directory and trailer in that order through one writer, then commits. The
// chain ends at the first failure, and a last look for a stop comes after the flush, just before
// the name would change.
bool Saver::Write() {
  const std::string absolute = AbsoluteOf(output_);
  std::unique_ptr<TargetFolder> target = disk_.OpenTarget(ExtractFilePath(absolute));
  const FolderResult root = target->OpenRoot();
  if (root.kind != FolderResult::Kind::kOk) {
    Error(DisplayText(output_) + ": its folder cannot be opened: " + SystemErrorText(root.error));
    return false;
  }
  OutputResult out = CreateOutput(*target);
  if (!out.output) return out.error == 0 ? false : Written(out.error);
  TgckWriter writer(*out.output);
  if (!Written(writer.Append(m_.header)) || !WriteData(writer, *out.output) ||
      !WriteDirectory(writer) ||
      !Written(writer.Append(TrailerWith(m_.trailer, static_cast<std::uint32_t>(dataEnd_)))) ||
      !Written(writer.Flush()) || Stopped()) {
    return false;  // the output goes, and with it every byte written
  }
  // The archive is read no more; Windows replaces no file that is open.
  m_.reader.reset();
  return Written(target->Commit(std::move(out.output)));
}

// Gathers neighbouring entries that also lie side by side in the archive into one run, so many
// small entries are copied as one. A run is held back until something breaks it, so it has to go
// out before a staged file and once more at the end.
bool Saver::WriteData(TgckWriter& writer, OutputFile& out) {
  std::int64_t runStart = 0;
  std::uint64_t runSize = 0;
  for (std::uint32_t id = 0; id < m_.rows.size(); ++id) {
    const EntryRow& row = m_.rows[id];
    if (!kept_[id] || sharesWith_[id] != kNone || row.size == 0) continue;
    if (row.source < 0) {
      // A run from 0 of 100 bytes takes in an entry that starts at 100; with 50 bytes more it is a
      // run of 150. A gap of a single byte starts a new run.
      if (runSize > 0 && runStart + static_cast<std::int64_t>(runSize) == row.start) {
        runSize += row.size;
        continue;
      }
      if (!CopyRun(writer, out, runStart, runSize)) return false;
      runStart = row.start;
      runSize = row.size;
      continue;
    }
    if (!CopyRun(writer, out, runStart, runSize)) return false;
    // An empty run matches no entry and copies nothing, so the next entry from the archive starts
    // afresh.
    runSize = 0;
    if (!CopySource(writer, m_.sources[static_cast<std::size_t>(row.source)])) return false;
  }
  return CopyRun(writer, out, runStart, runSize);
}

bool Saver::CopyRun(TgckWriter& writer, OutputFile& out, std::int64_t start, std::uint64_t size) {
  if (size == 0) return true;
  if (Stopped()) return false;
  ArchiveFile& file = m_.reader->file();
  if (size >= kKernelCopyAbove) {
    file.SetKernelCopy(true);
    // The copy goes straight to the output, past the writer's buffer; whatever is still in the
    // buffer belongs before it and must be out first.
    if (!Written(writer.Flush())) return false;
    HostWatch watch([this] { return Stopped(); });
    const CopyResult copied = file.CopyTo(out, start, size, watch);
    // A stop is no error: it returns without a line and leaves summary_.stopped to say why.
    if (copied.abandoned || Stopped()) return false;
    if (copied.error != 0 || copied.copied != size) {
      Error(DisplayText(m_.archive) + ": cannot be read: " +
            (copied.error != 0 ? SystemErrorText(copied.error) : std::string("it ended early")));
      return false;
    }
    return true;
  }
  for (std::uint64_t done = 0; done < size;) {
    // Reads directly into the writer's free space, which saves a second buffer. Each turn takes
    // the smaller of that space and what remains of the run.
    const std::span<char> room = writer.Room();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), size - done));
    const ArchiveFile::ReadResult read =
        file.ReadAt(start + static_cast<std::int64_t>(done), room.data(), n);
    // A short read fails the save even without a system error; the archive then ended before the
    // entry did. Filled comes only after this test, so bytes that were not read never count as
    // written.
    if (read.got != n) {
      Error(DisplayText(m_.archive) + ": cannot be read: " +
            (read.error != 0 ? SystemErrorText(read.error) : std::string("it ended early")));
      return false;
    }
    if (!Written(writer.Filled(n))) return false;
    done += n;
  }
  return true;
}

// The file exactly as it was staged: a byte more or less, or another file, is a change.
bool Saver::CopySource(TgckWriter& writer, const StagedSource& source) {
  if (Stopped()) return false;
  SourceFolder* folder = FolderOf(source.root);
  SourceOpen open;
  if (folder != nullptr) open = folder->Open(LevelsOf(source.path));
  // Opened and compared anew, because the file can have changed between CheckSources and now.
  const bool same = open.kind == SourceOpen::Kind::kFile && open.stat == source.stat;
  SystemError error = 0;
  const SourceCopy copy = same ? CopySourceFile(
                                     *open.file, source.stat, writer, [&] { return Stopped(); },
                                     [&](SystemError e) { return Written(e); }, error)
                               : SourceCopy::kChanged;
  // A failed write has been told by the Written callback, so only the read failure and the change
  // get a line here.
  if (copy == SourceCopy::kReadFailed) {
    Error(SourceText(source) + ": cannot be read: " + SystemErrorText(error));
  } else if (copy == SourceCopy::kChanged) {
    Error(SourceText(source) + ": changed while it was read; nothing is written");
  }
  return copy == SourceCopy::kWhole;
}

std::string Saver::RecordOf(std::uint32_t id) const {
  const EntryRow& row = m_.rows[id];
  // A new entry has no stored record to start from, so one is built from its name, offset and
  // size.
  if (row.record == kNewRecord) {
    std::u16string name;
    StoredNameOf(m_.NameOf(row), name);
    return NewRecord(name, offset_[id], row.size);
  }
  const char* record = m_.directory.data() + row.record;
  // The record's length follows from its name: the length field, two bytes for each UTF-16 unit,
  // then the entry words. A name of 5 units takes 10 bytes between the two.
  const std::size_t storedSize =
      tgck::kNameLengthSize + 2 * std::size_t{tgck::Le16(record)} + tgck::kEntryWordsSize;
  const std::string_view stored(record, storedSize);
  // Not renamed: the stored record is reused with a new offset and size.
  if (row.name < 0) return RecordWith(stored, offset_[id], row.size);
  // Renamed: the new name before the entry's own six words.
  std::u16string name;
  StoredNameOf(m_.NameOf(row), name);
  // The zeros are placeholders: the stored words overwrite them, and RecordWith then sets offset
  // and size.
  std::string renamed = NewRecord(name, 0, 0);
  renamed.replace(renamed.size() - tgck::kEntryWordsSize, tgck::kEntryWordsSize,
                  stored.substr(storedSize - tgck::kEntryWordsSize));
  return RecordWith(renamed, offset_[id], row.size);
}

// The count goes first, then the records in row order. It was taken from the same kept_ flags that
// choose the records here, so the two agree.
bool Saver::WriteDirectory(TgckWriter& writer) {
  if (!Written(writer.Append(LittleEndian32(static_cast<std::uint32_t>(count_))))) return false;
  for (std::uint32_t id = 0; id < m_.rows.size(); ++id) {
    if (kept_[id] && !Written(writer.Append(RecordOf(id)))) return false;
  }
  return true;
}

SaveSummary Saver::Run(const SaveRequest& request) {
  if (!CheckOutput(request)) return summary_;
  // Kept in a variable so that CheckSources runs as well and one attempt tells the problems of
  // both.
  const bool rows = CheckRows();
  if (!CheckSources() || !rows || !LayOut() || !CheckSpace() || Stopped()) return summary_;
  // Told only when a new entry is really among the live ones, and only after the checks have
  // passed.
  if (std::any_of(m_.rows.begin(), m_.rows.end(),
                  [](const EntryRow& row) { return row.live && row.record == kNewRecord; })) {
    host_.Line(RepackLine::kNote,
               "note: the added entries hold zero in the fields the format leaves "
               "uninterpreted; a game may expect values there");
  }
  summary_.written = Write();
  summary_.entries = count_;
  return summary_;
}

}  // namespace

SaveSummary ChangeList::Save(const SaveRequest& request, RepackHost& host) {
  if (!model_) {
    host.Line(RepackLine::kError, "no archive is open");
    return {};
  }
  Saver saver(*model_, disk_, host);
  const SaveSummary summary = saver.Run(request);
  // Taken before anything is reopened, while the model still has the name. After a failed save it
  // is the old archive, not the output that was asked for.
  const std::string reopen = summary.written ? saver.output() : model_->archive;
  // A save that ended before the commit still has its reader and needs nothing here.
  if (summary.written || !model_->reader) {
    // The saved archive is the one to go on with; an archive whose handle went for a commit
    // that failed is opened again, its staged changes kept.
    if (summary.written) {
      // A problem here leaves summary.written true: the archive is saved, only opening it again
      // failed.
      if (std::string problem = Open(reopen); !problem.empty()) {
        host.Line(RepackLine::kError, DisplayText(reopen) + ": " + problem);
      }
    } else {
      model_->reader = std::make_unique<TgckReader>();
      model_->reader->Open(reopen, disk_);
    }
  }
  return summary;
}

}  // namespace tamwick

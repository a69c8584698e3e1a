#include "archive/repack/change_list.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "archive/repack/change_list_model.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "archive/tgck/tgck_writer.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {
namespace {

std::string Quoted(std::string_view name) {
  return "\"" + DisplayText(name) + "\"";
}

std::uint32_t RecordSizeOf(std::size_t units) {
  return static_cast<std::uint32_t>(tgck::RecordSize(units));
}

// A name given for an entry in the archive, as levels joined by '/'; empty when it names nothing.
std::string KeyOfGiven(std::string_view given) {
  std::vector<std::string_view> levels;
  const NameVerdict verdict = SplitEntryName(given, levels, kPosixRules);
  return verdict == NameVerdict::kOk || verdict == NameVerdict::kFolder ? Join(levels) : "";
}

// The name a new or renamed entry is stored under ("name/" for a folder), or why it cannot be.
std::string StoredName(std::string_view given, bool folder, std::string& stored,
                       std::uint32_t& recordSize) {
  std::string name(given);
  const bool endsInSeparator = !name.empty() && (name.back() == '/' || name.back() == '\\');
  if (endsInSeparator && !folder) return "the name ends in a separator, which makes it a folder";
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  std::vector<std::string_view> levels;
  const NameVerdict verdict = SplitEntryName(name, levels, kWindowsRules);
  if (verdict == NameVerdict::kFolder) return "the name ends in a '.' level";
  if (verdict != NameVerdict::kOk) return RefusalReason(verdict);
  stored = Join(levels);
  if (folder) stored += '/';
  std::u16string units;
  if (!StoredNameOf(stored, units)) return "the name is not valid UTF-8";
  if (units.size() > kLongestNewName) {
    return TooLongNameText();
  }
  recordSize = RecordSizeOf(units.size());
  return "";
}

std::string TooLarge() {
  return "it takes the archive " + PastTheFormatText();
}

// A name for people: the path given, as it is.
std::string Shown(const std::string& path) {
  return DisplayText(path);
}

// Narrow paths of std::filesystem are in the ANSI code page on Windows; ours are UTF-8.
std::string ResolvedPath(const std::string& path) {
  std::error_code error;
#ifdef _WIN32
  const std::filesystem::path given(std::u8string(path.begin(), path.end()));
  std::filesystem::path resolved = std::filesystem::weakly_canonical(given, error);
  if (error) resolved = std::filesystem::absolute(given, error);
  const std::u8string text = resolved.u8string();
  return error ? path : std::string(text.begin(), text.end());
#else
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) resolved = std::filesystem::absolute(path, error);
  return error ? path : resolved.string();
#endif
}

// Steps are built on the model as they go, so that each change is checked against those before
// it; one that is refused, or left unfinished, takes its changes back.
class Staging {
 public:
  Staging(ChangeList::Model& model, StepKind kind) : m_(model) { step_.kind = kind; }
  ~Staging() {
    if (!finished_) Revert();
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  void Set(std::uint32_t id, const EntryRow& row) {
    step_.edits.push_back(StepEdit{id, id < m_.rows.size() ? m_.rows[id] : EntryRow{}, row});
    m_.Set(id, row);
  }
  std::uint32_t Append(const EntryRow& row) {
    const auto id = static_cast<std::uint32_t>(m_.rows.size());
    Set(id, row);
    return id;
  }

  std::string Refuse(std::string reason) {
    Revert();
    return reason;
  }
  std::string Commit() {
    if (m_.ProjectedSize() - std::min(m_.ProjectedSize(), m_.shared) >
        static_cast<std::uint64_t>(tgck::kMaxPosition)) {
      return Refuse(TooLarge());
    }
    finished_ = true;
    m_.done.push_back(std::move(step_));
    m_.undone.clear();
    return "";
  }

 private:
  void Revert() {
    for (auto edit = step_.edits.rbegin(); edit != step_.edits.rend(); ++edit) {
      m_.Set(edit->row, edit->before);
    }
    step_.edits.clear();
    finished_ = true;
  }

  ChangeList::Model& m_;
  Step step_;
  bool finished_ = false;
};

// Why an entry under `path` cannot be where the live rows are: a name taken, in this spelling
// or another letter case, or a file where a folder would be.
std::string ClashOf(const ChangeList::Model& m, std::string_view path, bool folder) {
  if (const std::int64_t id = m.FileFolding(path); id >= 0) {
    const std::string other = m.NameOf(m.rows[static_cast<std::size_t>(id)]);
    if (KeyOfGiven(other) == path) return Quoted(other) + " exists";
    return "it differs from " + Quoted(other) +
           " only in letter case, and Windows keeps one file for both";
  }
  if (m.Inside(path) > 0) {
    return folder ? "that folder exists" : "a folder of that name holds entries";
  }
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (const std::int64_t id = m.FileFolding(path.substr(0, slash)); id >= 0) {
      return Quoted(m.NameOf(m.rows[static_cast<std::size_t>(id)])) +
             " is a file, so it cannot be a folder";
    }
  }
  return "";
}

std::string KeyOfStored(const std::string& stored) {
  return stored.ends_with('/') ? stored.substr(0, stored.size() - 1) : stored;
}

}  // namespace

// ---- opening

ChangeList::ChangeList(Disk& disk) : disk_(disk) {}
ChangeList::~ChangeList() = default;

const std::string& ChangeList::archive() const {
  static const std::string none;
  return model_ ? model_->archive : none;
}

std::string ChangeList::Open(const std::string& archive) {
  model_.reset();  // the old archive's handle goes first
  auto m = std::make_unique<Model>();
  m->archive = archive;
  m->reader = std::make_unique<TgckReader>();
  TgckReader& reader = *m->reader;
  if (std::string unusable = UnusableReason(reader.Open(archive, disk_), reader.problem());
      !unusable.empty()) {
    return unusable;
  }
  m->archiveSize = reader.fileSize();
  m->header.assign(tgck::kHeaderSize, '\0');
  m->trailer.assign(tgck::kTrailerSize, '\0');
  ArchiveFile& file = reader.file();
  const std::int64_t trailerAt = m->archiveSize - static_cast<std::int64_t>(tgck::kTrailerSize);
  if (file.ReadAt(0, m->header.data(), m->header.size()).got != m->header.size() ||
      file.ReadAt(trailerAt, m->trailer.data(), m->trailer.size()).got != m->trailer.size()) {
    return "cannot be read";
  }
  const std::int64_t first =
      tgck::FirstRecordAt(tgck::PlacesInTrailer(m->trailer.data()).directoryStart);
  TgckEntry entry;
  m->rows.reserve(static_cast<std::size_t>(std::max(reader.entryCount(), 0)));
  while (reader.Next(entry)) {
    EntryRow row;
    row.record = static_cast<std::uint32_t>(reader.entryPosition() - first);
    row.recordSize = RecordSizeOf(static_cast<std::size_t>(entry.nameLength));
    const HeldBytes held = HeldPart(entry, m->archiveSize);
    row.start = held.start;
    row.size = entry.dataSize;
    row.live = true;
    if (!held.Complete()) m->incomplete.push_back(static_cast<std::uint32_t>(m->rows.size()));
    m->Set(static_cast<std::uint32_t>(m->rows.size()), row);
  }
  if (!reader.problem().empty()) return UnusableReason(OpenStatus::kMalformed, reader.problem());
  const std::uint64_t size =
      m->rows.empty() ? 0 : m->rows.back().record + std::uint64_t{m->rows.back().recordSize};
  m->directory.resize(static_cast<std::size_t>(size));
  if (file.ReadAt(first, m->directory.data(), m->directory.size()).got != m->directory.size()) {
    return "cannot be read";
  }
  model_ = std::move(m);
  return "";
}

// ---- the steps

namespace {

// A file to read an entry's bytes from, as it is now; why it cannot be, otherwise.
std::string StageFile(ChangeList::Model& m, const std::string& file, std::int32_t& source) {
  const std::string resolved = ResolvedPath(file);
  const std::string folder = ExtractFilePath(resolved);
  const std::string leaf = ExtractFileName(resolved);
  if (leaf.empty()) return Shown(file) + ": not a file";
  OpenedSource opened = OpenSourceFolder(folder.empty() ? "." : folder);
  if (!opened.folder) {
    return Shown(file) + ": " +
           (opened.notFolder ? std::string("not found") : SystemErrorText(opened.error));
  }
  const std::vector<std::string_view> levels{leaf};
  SourceOpen open = opened.folder->Open(levels);
  switch (open.kind) {
    case SourceOpen::Kind::kFile:
      break;
    case SourceOpen::Kind::kMissing:
      return Shown(file) + ": no such file";
    case SourceOpen::Kind::kLink:
    case SourceOpen::Kind::kSpecial:
      return Shown(file) + ": not a regular file";
    case SourceOpen::Kind::kFailed:
      return Shown(file) + ": cannot be read: " + SystemErrorText(open.error);
  }
  if (open.stat.size > static_cast<std::uint64_t>(tgck::kMaxPosition)) {
    return Shown(file) + ": " + TooLarge();
  }
  const auto [root, added] =
      m.rootIds.try_emplace(folder, static_cast<std::uint32_t>(m.roots.size()));
  if (added) m.roots.push_back(folder);
  source = static_cast<std::int32_t>(m.sources.size());
  m.sources.push_back(StagedSource{root->second, leaf, open.stat});
  return "";
}

std::int32_t NameId(ChangeList::Model& m, std::string name) {
  m.names.push_back(std::move(name));
  return static_cast<std::int32_t>(m.names.size() - 1);
}

}  // namespace

std::string ChangeList::Add(const std::string& file, std::string_view name) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  std::string stored;
  EntryRow row;
  if (std::string problem = StoredName(name, false, stored, row.recordSize); !problem.empty()) {
    return Quoted(name) + ": " + problem;
  }
  if (std::string clash = ClashOf(m, stored, false); !clash.empty()) {
    return Quoted(stored) + ": " + clash;
  }
  if (std::string problem = StageFile(m, file, row.source); !problem.empty()) return problem;
  row.size = static_cast<std::uint32_t>(m.sources[static_cast<std::size_t>(row.source)].stat.size);
  row.name = NameId(m, stored);
  row.live = true;
  Staging staging(m, StepKind::kAdded);
  staging.Append(row);
  return staging.Commit();
}

namespace {

struct Found {
  std::string path;  // below the folder, '/' between levels
  bool folder;       // an empty folder
};

// Every file and empty folder below the folder, in the byte order of their paths; why the folder
// cannot be added whole, otherwise.
std::string WalkForAdd(SourceFolder& source, const std::string& root, std::vector<Found>& found) {
  std::string refused;
  source.Walk([&](const SourceItem& item) {
    const std::string shown =
        Shown(root + kHostRules.separator + ToRuleSeparators(std::string(item.path)));
    switch (item.kind) {
      case SourceItem::Kind::kFile:
      case SourceItem::Kind::kEmptyFolder:
        found.push_back(Found{std::string(item.path), item.kind != SourceItem::Kind::kFile});
        break;
      case SourceItem::Kind::kLink:
        if (refused.empty()) refused = shown + ": a symbolic link or junction, which is not read";
        break;
      case SourceItem::Kind::kSpecial:
        if (refused.empty()) refused = shown + ": not a regular file";
        break;
      case SourceItem::Kind::kFailed:
        if (refused.empty()) refused = shown + ": cannot be read: " + SystemErrorText(item.error);
        break;
    }
  });
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.path < b.path; });
  return refused;
}

}  // namespace

std::string ChangeList::AddFolder(const std::string& folder, std::string_view under) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  const std::string resolved = ResolvedPath(folder);
  OpenedSource opened = OpenSourceFolder(resolved);
  if (!opened.folder) {
    return Shown(folder) + ": " +
           (opened.notFolder ? std::string("not a folder") : SystemErrorText(opened.error));
  }
  std::vector<Found> found;
  const std::string refused = WalkForAdd(*opened.folder, resolved, found);
  if (!refused.empty()) return refused;
  const std::string prefix = KeyOfGiven(under);
  const auto root = static_cast<std::uint32_t>(m.roots.size());
  m.roots.push_back(resolved);
  Staging staging(m, StepKind::kAdded);
  for (const Found& f : found) {
    const std::string given = prefix.empty() ? f.path : prefix + "/" + f.path;
    std::string stored;
    EntryRow row;
    const std::string shown = Shown(resolved + kHostRules.separator + ToRuleSeparators(f.path));
    if (std::string problem = StoredName(given, f.folder, stored, row.recordSize);
        !problem.empty()) {
      return staging.Refuse(shown + ": " + problem);
    }
    if (std::string clash = ClashOf(m, KeyOfStored(stored), f.folder); !clash.empty()) {
      return staging.Refuse(Quoted(stored) + ": " + clash);
    }
    if (!f.folder) {
      SourceOpen open = opened.folder->Open(LevelsOf(f.path));
      if (open.kind != SourceOpen::Kind::kFile) {
        return staging.Refuse(shown + ": cannot be read: " +
                              (open.error != 0 ? SystemErrorText(open.error) : "it is gone"));
      }
      if (open.stat.size > static_cast<std::uint64_t>(tgck::kMaxPosition)) {
        return staging.Refuse(shown + ": " + TooLarge());
      }
      row.source = static_cast<std::int32_t>(m.sources.size());
      m.sources.push_back(StagedSource{root, f.path, open.stat});
      row.size = static_cast<std::uint32_t>(open.stat.size);
    }
    row.folder = f.folder;
    row.name = NameId(m, stored);
    row.live = true;
    staging.Append(row);
  }
  if (found.empty()) return Shown(folder) + ": holds nothing to add";
  return staging.Commit();
}

std::string ChangeList::Replace(std::string_view name, const std::string& file) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  const std::string key = KeyOfGiven(name);
  const std::vector<std::uint32_t> rows = m.Exactly(key);
  if (rows.empty()) return Quoted(name) + ": no entry of that name";
  if (rows.size() > 1) {
    return Quoted(name) + ": " + std::to_string(rows.size()) +
           " entries have that name; delete all but one first";
  }
  EntryRow row = m.rows[rows[0]];
  if (std::string problem = StageFile(m, file, row.source); !problem.empty()) return problem;
  row.size = static_cast<std::uint32_t>(m.sources[static_cast<std::size_t>(row.source)].stat.size);
  Staging staging(m, StepKind::kReplaced);
  staging.Set(rows[0], row);
  return staging.Commit();
}

std::string ChangeList::Delete(std::string_view name) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  const std::string key = KeyOfGiven(name);
  std::vector<std::uint32_t> rows = key.empty() ? std::vector<std::uint32_t>{} : m.Exactly(key);
  if (rows.empty() && !key.empty()) rows = m.Below(key);
  if (rows.empty()) return Quoted(name) + ": no entry or folder of that name";
  Staging staging(m, StepKind::kDeleted);
  for (const std::uint32_t id : rows) {
    EntryRow row = m.rows[id];
    row.live = false;
    staging.Set(id, row);
  }
  return staging.Commit();
}

std::string ChangeList::DeleteSelected(EntrySelection& selection) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  Staging staging(m, StepKind::kDeleted);
  bool picked = false;
  for (std::uint32_t id = 0; id < m.rows.size(); ++id) {
    EntryRow row = m.rows[id];
    if (!row.live) continue;
    const std::string name = m.NameOf(row);
    if (!selection.SelectsEntry(static_cast<std::int32_t>(id), name)) continue;
    row.live = false;
    staging.Set(id, row);
    picked = true;
  }
  if (!picked) return staging.Refuse("no entry matches");
  return staging.Commit();
}

std::string ChangeList::Rename(std::string_view from, std::string_view to) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  const std::string key = KeyOfGiven(from);
  std::vector<std::uint32_t> rows = key.empty() ? std::vector<std::uint32_t>{} : m.Exactly(key);
  if (rows.size() > 1) {
    return Quoted(from) + ": " + std::to_string(rows.size()) +
           " entries have that name; delete all but one first";
  }
  const bool folderMove = rows.empty();
  if (folderMove && !key.empty()) rows = m.Below(key);
  if (rows.empty()) return Quoted(from) + ": no entry or folder of that name";
  const std::string target = KeyOfGiven(to);
  if (target == key) return Quoted(to) + ": it has that name already";
  // Each moved entry's new name: the part below the folder goes along.
  std::vector<std::pair<std::string, std::uint32_t>> renamed;  // stored name, record size
  for (const std::uint32_t id : rows) {
    std::string path;
    bool folder = false;
    m.KeyOf(m.rows[id], path, folder);
    const std::string given = std::string(to) + (folderMove ? path.substr(key.size()) : "");
    std::string stored;
    std::uint32_t recordSize = 0;
    if (std::string problem = StoredName(given, folder, stored, recordSize); !problem.empty()) {
      return Quoted(given) + ": " + problem;
    }
    renamed.emplace_back(std::move(stored), recordSize);
  }
  Staging staging(m, StepKind::kRenamed);
  for (const std::uint32_t id : rows) {
    EntryRow row = m.rows[id];
    row.live = false;
    staging.Set(id, row);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EntryRow row = m.rows[rows[i]];
    const std::string& stored = renamed[i].first;
    if (std::string clash = ClashOf(m, KeyOfStored(stored), stored.ends_with('/'));
        !clash.empty()) {
      return staging.Refuse(Quoted(stored) + ": " + clash);
    }
    row.name = NameId(m, stored);
    row.recordSize = renamed[i].second;
    row.live = true;
    staging.Set(rows[i], row);
  }
  return staging.Commit();
}

std::string ChangeList::NewFolder(std::string_view name) {
  if (!model_) return "no archive is open";
  Model& m = *model_;
  std::string stored;
  EntryRow row;
  if (std::string problem = StoredName(name, true, stored, row.recordSize); !problem.empty()) {
    return Quoted(name) + ": " + problem;
  }
  if (std::string clash = ClashOf(m, KeyOfStored(stored), true); !clash.empty()) {
    return Quoted(stored) + ": " + clash;
  }
  row.folder = true;
  row.name = NameId(m, stored);
  row.live = true;
  Staging staging(m, StepKind::kAdded);
  staging.Append(row);
  return staging.Commit();
}

// ---- undo and the table

bool ChangeList::CanUndo() const {
  return model_ && !model_->done.empty();
}

bool ChangeList::CanRedo() const {
  return model_ && !model_->undone.empty();
}

bool ChangeList::Undo() {
  if (!CanUndo()) return false;
  Model& m = *model_;
  Step step = std::move(m.done.back());
  m.done.pop_back();
  for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
    m.Set(edit->row, edit->before);
  }
  m.undone.push_back(std::move(step));
  return true;
}

bool ChangeList::Redo() {
  if (!CanRedo()) return false;
  Model& m = *model_;
  Step step = std::move(m.undone.back());
  m.undone.pop_back();
  for (const StepEdit& edit : step.edits) m.Set(edit.row, edit.after);
  m.done.push_back(std::move(step));
  return true;
}

std::size_t ChangeList::Staged() const {
  return model_ ? model_->done.size() : 0;
}

std::vector<std::string> ChangeList::Lines() const {
  std::vector<std::string> lines;
  ForEachLine([&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

void ChangeList::ForEachLine(const std::function<void(const std::string&)>& visit) const {
  if (!model_) return;
  for (const Step& step : model_->done) model_->LinesOf(step, visit);
}

std::size_t ChangeList::EntryCount() const {
  if (!model_) return 0;
  return static_cast<std::size_t>(std::count_if(model_->rows.begin(), model_->rows.end(),
                                                [](const EntryRow& row) { return row.live; }));
}

bool ChangeList::Holds(std::string_view name) const {
  return model_ && !model_->Exactly(KeyOfGiven(name)).empty();
}

std::vector<StagedEntry> ChangeList::Entries() const {
  std::vector<StagedEntry> entries;
  if (!model_) return entries;
  const Model& m = *model_;
  for (const EntryRow& row : m.rows) {
    if (!row.live) continue;
    StagedEntry e;
    e.name = m.NameOf(row);
    e.size = row.size;
    e.added = row.record == kNewRecord;
    e.renamed = !e.added && row.name >= 0;
    e.replaced = row.source >= 0;
    e.folder = row.folder || e.name.ends_with('/');
    if (row.source >= 0) {
      e.source = m.SourceName(m.sources[static_cast<std::size_t>(row.source)]);
    } else if (!e.added) {
      e.start = row.start;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace tamwick
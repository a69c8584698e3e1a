/*
 * Keeps a table of entry rows together with two figures derived from it: the projected archive
 * size and a case-folded index of names. Row changes go through Set, which takes the old row out
 * of both and puts the new one in. The index is built by the first lookup that needs it and is
 * kept current from then on. Lookups by file go from a hash to candidate rows, whose names are
 * then read again and compared. The rest turns rows, staged sources and steps into readable names
 * and lines.
 */
#include "archive/repack/change_list_model.h"

#include <algorithm>

#include "archive/tgck/entry_name.h"
#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"
#include "sysutils/case_fold.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {

using tgck::Le16;

std::string Join(const std::vector<std::string_view>& levels) {
  std::string out;
  JoinLevels(levels, '/', out);
  return out;
}

std::string Folded(std::string_view path) {
  std::string folded;
  AppendCaseFolded(path, folded);
  return folded;
}

std::uint64_t HashOf(std::string_view folded) {
  return std::hash<std::string_view>{}(folded);
}

// Empty levels are dropped, so "a//b/" gives "a" and "b". The views point into `path`, whose
// characters must outlive them.
std::vector<std::string_view> LevelsOf(std::string_view path) {
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  // Running one past the end lets the last level close without a '/' after it.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (i > start) levels.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return levels;
}

// ---- the model

std::string ChangeList::Model::NameOf(const EntryRow& row) const {
  // A renamed or new row has its name in `names`; otherwise the record holds a 16-bit count of
  // units followed by the units. A zero unit ends the name early.
  if (row.name >= 0) return names[static_cast<std::size_t>(row.name)];
  const char* record = directory.data() + row.record;
  const std::size_t units = Le16(record);
  std::u16string name;
  name.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = Le16(record + tgck::kNameLengthSize + 2 * i);
    if (unit == 0) break;
    name.push_back(unit);
  }
  return ToUtf8(name);
}

std::string ChangeList::Model::SourceName(const StagedSource& source) const {
  std::string path = roots[source.root];
  // The separator is added only where the root lacks one, and an empty root leaves the path
  // relative.
  if (!path.empty() && path.back() != '/' && path.back() != kHostRules.separator) {
    path += kHostRules.separator;
  }
  return path + ToRuleSeparators(source.path);
}

std::string ChangeList::Model::SourcePath(const StagedSource& source) const {
  return DisplayText(SourceName(source));
}

// Lines are made when they are asked for, so that a hundred thousand staged files do not hold a
// hundred thousand of them.
void ChangeList::Model::LinesOf(const Step& step,
                                const std::function<void(const std::string&)>& visit) const {
  for (const StepEdit& edit : step.edits) {
    const EntryRow& row = edit.after;
    switch (step.kind) {
      case StepKind::kAdded:
        if (row.folder) {
          visit("new folder: " + DisplayText(NameOf(row)));
          break;
        }
        [[fallthrough]];
      case StepKind::kReplaced:
        visit((step.kind == StepKind::kAdded ? "added: " : "replaced: ") +
              DisplayText(NameOf(row)) + " (" + std::to_string(row.size) +
              (row.size == 1 ? " byte" : " bytes") + ", from " +
              SourcePath(sources[static_cast<std::size_t>(row.source)]) + ")");
        break;
      case StepKind::kDeleted:
        visit("deleted: " + DisplayText(NameOf(edit.before)));
        break;
      case StepKind::kRenamed:
        // A move takes its entries out first and puts them back under their new names.
        if (row.live) {
          visit("renamed: " + DisplayText(NameOf(edit.before)) + " -> " + DisplayText(NameOf(row)));
        }
        break;
    }
  }
}

bool ChangeList::Model::KeyOf(const EntryRow& row, std::string& path, bool& folder) const {
  const std::string name = NameOf(row);
  std::vector<std::string_view> levels;
  const NameVerdict verdict = SplitEntryName(name, levels, kPosixRules);
  if (verdict != NameVerdict::kOk && verdict != NameVerdict::kFolder) return false;
  folder = verdict == NameVerdict::kFolder;
  path = Join(levels);
  return true;
}

void ChangeList::Model::Project(const EntryRow& row, bool add) {
  // Widened before adding, since two 32-bit values could wrap.
  const std::uint64_t bytes = std::uint64_t{row.size} + row.recordSize;
  if (add) {
    projected_ += bytes;
  } else {
    projected_ -= bytes;
  }
}

void ChangeList::Model::Set(std::uint32_t id, const EntryRow& row) {
  if (id >= rows.size()) rows.resize(id + 1);
  EntryRow& old = rows[id];
  // The old row must leave the size and the index while its old name and size can still be read.
  // Replacing 10 bytes with 25 under the same record size takes the projection up by 15.
  if (old.live) {
    Project(old, false);
    Index(id, old, -1);
  }
  old = row;
  if (row.live) {
    Project(row, true);
    Index(id, row, +1);
  }
}

void ChangeList::Model::Index(std::uint32_t id, const EntryRow& row, int delta) const {
  // Until the index is built there is nothing to update; EnsureIndex will read the rows as they
  // stand then.
  if (!indexed_) return;
  std::string path;
  bool folder = false;
  if (!KeyOf(row, path, folder)) return;
  const std::string folded = Folded(path);
  if (!folder) {
    const std::uint64_t hash = HashOf(folded);
    if (delta > 0) {
      files_.emplace(hash, id);
    } else {
      auto [first, last] = files_.equal_range(hash);
      for (auto it = first; it != last; ++it) {
        if (it->second == id) {
          files_.erase(it);
          break;
        }
      }
    }
  }
  // Every folder the row lies in, and a folder entry's own, counts it.
  std::size_t end = folder ? folded.size() : folded.rfind('/');
  // "maps/a/b.txt" counts once for "maps/a" and once for "maps"; a file at the top has no '/' and
  // counts for none. Removal walks the same keys, so a folder disappears with its last row.
  while (end != std::string::npos && end > 0) {
    const std::string key = folded.substr(0, end);
    if (delta > 0) {
      ++folders_[key];
    } else if (auto it = folders_.find(key); it != folders_.end() && --it->second == 0) {
      folders_.erase(it);
    }
    end = folded.rfind('/', end - 1);
  }
}

void ChangeList::Model::EnsureIndex() const {
  if (indexed_) return;
  // Set before the loop, because Index returns at once while it is false.
  indexed_ = true;
  for (std::uint32_t id = 0; id < rows.size(); ++id) {
    if (rows[id].live) Index(id, rows[id], +1);
  }
}

std::vector<std::uint32_t> ChangeList::Model::Exactly(std::string_view path) const {
  EnsureIndex();
  std::vector<std::uint32_t> found;
  auto [first, last] = files_.equal_range(HashOf(Folded(path)));
  std::string key;
  bool folder = false;
  for (auto it = first; it != last; ++it) {
    // Different paths can share a hash, and paths differing only in case always do, so the
    // spelling is compared here.
    if (KeyOf(rows[it->second], key, folder) && key == path) found.push_back(it->second);
  }
  // The multimap promises no useful order; sorting gives table order.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::uint32_t> ChangeList::Model::Below(std::string_view path) const {
  std::vector<std::uint32_t> found;
  std::string key;
  bool folder = false;
  for (std::uint32_t id = 0; id < rows.size(); ++id) {
    if (!rows[id].live || !KeyOf(rows[id], key, folder)) continue;
    // The '/' check keeps "maps2/a.txt" out of "maps", and the length check keeps that index
    // within the key.
    const bool inside =
        key.size() > path.size() && key.starts_with(path) && key[path.size()] == '/';
    if (inside || (folder && key == path)) found.push_back(id);
  }
  return found;
}

std::int64_t ChangeList::Model::FileFolding(std::string_view path) const {
  EnsureIndex();
  const std::string folded = Folded(path);
  auto [first, last] = files_.equal_range(HashOf(folded));
  std::string key;
  bool folder = false;
  for (auto it = first; it != last; ++it) {
    // The first match is returned, whichever that is when several fold alike. The signed 64-bit
    // result leaves -1 distinct from any row id.
    if (KeyOf(rows[it->second], key, folder) && Folded(key) == folded) return it->second;
  }
  return -1;
}

std::uint32_t ChangeList::Model::Inside(std::string_view path) const {
  EnsureIndex();
  // The count includes the folder's own entry, so an empty stored folder gives 1.
  const auto it = folders_.find(Folded(path));
  return it == folders_.end() ? 0 : it->second;
}

}  // namespace tamwick

// Changes to an archive, staged one by one and then saved: files added, replaced, deleted,
// renamed or moved, and new folders. Every change is checked when it is staged, with the rules a
// new entry keeps (names extraction takes on Windows, names that differ from another only in
// letter case refused on every system, since these archives are played on Windows, the name's
// length, the format's 2 GiB) and refused with its reason. Staging never touches the archive: it
// edits a model of the entry table, one undoable step at a time, and only Save writes the net
// result.
//
// Saving writes a new archive beside the old one and gives it the old one's name only when it is
// complete, so a kill at any moment leaves the old archive or the new one. Untouched entries keep
// their order, stored names, bytes and every word the format leaves uninterpreted; a renamed or
// replaced entry keeps its words; an added one has zero in them, as `repack --add` writes.
//
// The format has no folders of its own: folders exist in the names of the files below them. A
// new folder is an entry named "name/" with no bytes, the way `create` stores an empty folder and
// extraction makes one; it is left out when the archive is saved with files below it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/repack/repacker.h"
#include "archive/tgck/entry_selection.h"

namespace tamwick {

// One entry as the archive would hold it if it were saved now.
struct StagedEntry {
  std::string name;  // UTF-8, as it is or will be stored
  std::uint64_t size = 0;
  bool added = false;       // a new entry, or a new folder
  bool renamed = false;     // stored under another name before
  bool replaced = false;    // its bytes come from a file
  bool folder = false;      // a "name/" entry
  std::int64_t start = -1;  // where its bytes begin in the archive, while they are the archive's
  std::string source;       // the file its bytes come from, when they come from one
};

struct SaveRequest {
  std::string output;    // empty: the archive itself, in place
  bool replace = false;  // an existing `output` is replaced; otherwise nothing is written
};

struct SaveSummary {
  bool written = false;
  bool stopped = false;  // the host asked to stop: the archive is as it was
  bool exists = false;   // nothing written: `output` exists and was not to be replaced
  std::int32_t entries = 0;
  std::uint64_t size = 0;  // bytes of the new archive
};

class ChangeList {
 public:
  explicit ChangeList(Disk& disk = HostDisk());
  ~ChangeList();
  ChangeList(const ChangeList&) = delete;
  ChangeList& operator=(const ChangeList&) = delete;

  // Reads the archive's directory; empty when it can be edited, else why not. Forgets every
  // staged change.
  std::string Open(const std::string& archive);
  const std::string& archive() const;

  // Each stages one step; the reason it is refused, or empty when it is staged. Names in the
  // archive take '/' or '\' between levels.
  std::string Add(const std::string& file, std::string_view name);
  // Every file below `folder` under `under` ("" for the top), empty folders as folder entries.
  std::string AddFolder(const std::string& folder, std::string_view under);
  std::string Replace(std::string_view name, const std::string& file);
  // An entry of that exact name, or else a folder and everything below it.
  std::string Delete(std::string_view name);
  // Every entry the selection picks; refused when it picks none.
  std::string DeleteSelected(EntrySelection& selection);
  // An entry, or else a folder and everything below it, to any name.
  std::string Rename(std::string_view from, std::string_view to);
  std::string NewFolder(std::string_view name);

  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo();
  bool Redo();
  // The steps in effect.
  std::size_t Staged() const;
  // What the steps in effect do, one line for each entry they touch ("added: maps/a.txt").
  std::vector<std::string> Lines() const;

  // The same, handed one by one, without a copy of them all.
  void ForEachLine(const std::function<void(const std::string&)>& visit) const;
  // How many entries the archive would hold if it were saved now.
  std::size_t EntryCount() const;

  // Whether an entry of exactly this name is there now.
  bool Holds(std::string_view name) const;
  // The entry table as it would be saved (folders that would be left out included).
  std::vector<StagedEntry> Entries() const;

  // Writes the net result. The host is asked to stop between pieces of the writing and once more
  // before the new archive takes its name; after a save the list holds the saved archive, with
  // nothing staged.
  SaveSummary Save(const SaveRequest& request, RepackHost& host);

  // The entry table behind it, known only to the change list's own sources.
  class Model;

 private:
  Disk& disk_;
  std::unique_ptr<Model> model_;
};

}  // namespace tamwick

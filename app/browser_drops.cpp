/*
 * Turns what is dropped on the browser's list and tree into staged changes to the archive. Files
 * from outside are added or, after a question, replace a stored file, while the list's own rows
 * dropped on a tree node become renames. BrowserDrops works out the target folder and the names,
 * and passes them to an EditStaging, which BrowserEditStaging implements by forwarding to the
 * editor. An empty string from a staging call means success and any other is the reason for
 * refusal; the user is told how many were staged and the first refusal.
 */
#include "app/browser_drops.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/browser_edit.h"
#include "app/browser_form.h"
#include "sysutils/datetime.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/plural.h"

namespace tamwick {

using browser::FolderId;
using browser::Row;

namespace {

// Going through u8string makes the path read the text as UTF-8; built from a plain string it would
// be read in the platform's narrow encoding, which spoils non-ASCII names on Windows. FromPath is
// the way back.
std::filesystem::path ToPath(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A time that cannot be read or converted becomes words, so the replace question can still be
// asked.
std::string TimeText(const std::string& path) {
  const FileLastWrite file = ReadFileLastWrite(path);
  const std::optional<LocalDateTime> local =
      file.written ? LocalTimeOf(*file.written) : std::nullopt;
  return local ? DateTimeText(*local) : "time unknown";
}

// The top level is the empty string and must not produce a leading slash: "" and "a.txt" give
// "a.txt", "maps" and "a.txt" give "maps/a.txt".
std::string Joined(const std::string& folder, const std::string& leaf) {
  return folder.empty() ? leaf : folder + "/" + leaf;
}

// The last level of a stored name, whichever separator it takes.
std::string LeafOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The counterpart of LeafOf: "maps/e1/a.txt" splits into "maps/e1" and "a.txt". A name without a
// separator lies at the top and has an empty parent, which matches what StoredFolderPath returns
// for the top folder.
std::string ParentOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The file's name as a file manager hands it, without a final separator.
std::string DroppedName(const std::string& file) {
  std::filesystem::path path = ToPath(file);
  // A path such as "/home/maps/" has an empty last part; its parent path is "/home/maps", which
  // then gives "maps".
  if (!path.has_filename()) path = path.parent_path();
  return FromPath(path.filename());
}

}  // namespace

std::string ReplaceQuestionText(const std::string& stored, std::uint64_t storedSize,
                                const std::string& storedTime, const std::string& file,
                                std::uint64_t fileSize, const std::string& fileTime) {
  return "Replace " + DisplayText(stored) + " (" + SizeText(storedSize) + ", " + storedTime +
         ") with " + DisplayText(file) + " (" + SizeText(fileSize) + ", " + fileTime + ")?";
}

std::string StoredFolderPath(const browser::ArchiveIndex& index, FolderId folder) {
  std::size_t depth = 0;
  // Counts the levels from the folder up to the top, which is how many leading parts of a stored
  // name belong to it.
  for (FolderId up = folder; up != browser::kTopFolder; up = index.Parent(up)) ++depth;
  if (depth == 0) return {};
  // The stored spelling comes from a file below it: the index shows levels escaped.
  FolderId below = folder;
  // Goes down through first subfolders until one has files of its own. If the way ends without a
  // file, there is no stored name to take the spelling from, and the index's path is used.
  while (index.Files(below).empty() && !index.Subfolders(below).empty())
    below = index.Subfolders(below).front();
  if (index.Files(below).empty()) return index.FolderPath(folder);
  const std::string name = index.StoredName(index.Files(below).front());
  std::string path;
  std::size_t start = 0;
  // Takes as many levels from the file's name as the folder is deep and joins them with "/". For a
  // folder at depth 2 and the file "maps\e1\sub\a.txt" the result is "maps/e1". A name with too
  // few levels falls back to the index's path.
  for (std::size_t level = 0; level < depth; ++level) {
    const std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) return index.FolderPath(folder);
    path = Joined(path, name.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

// The handlers capture this, and browser and staging are kept as references, so both must live as
// long as drops can arrive.
BrowserDrops::BrowserDrops(TBrowserForm& browser, EditStaging& staging)
    : browser_(browser), staging_(staging) {
  browser_.Entries->OnDrop = [this](const TDrop& drop, int item) { DroppedOnList(drop, item); };
  browser_.Folders->OnDrop = [this](const TDrop& drop, TTreeView::Node node) {
    DroppedOnNode(drop, node);
  };
}

BrowserDrops::~BrowserDrops() = default;

TReplaceQuestionForm& BrowserDrops::Question() {
  // The question form is made at the first replacement and used again for later ones.
  if (!question_) question_ = std::make_unique<TReplaceQuestionForm>();
  return *question_;
}

// Over a folder's row the files go into that folder; elsewhere into the folder shown. The
// list's own rows let go over it stay where they are.
void BrowserDrops::DroppedOnList(const TDrop& drop, int item) {
  if (drop.rows == browser_.Entries) return;
  const std::vector<Row>& rows = browser_.Rows();
  FolderId folder = browser_.ShownFolder();
  // An item below zero or past the end of Rows() is not one of the archive's rows, so the files go
  // to the folder shown, as they do over a file's row.
  if (item >= 0 && std::size_t(item) < rows.size() && rows[item].folder()) folder = rows[item].id();
  AddFiles(drop.files, folder);
}

void BrowserDrops::DroppedOnNode(const TDrop& drop, TTreeView::Node node) {
  const FolderId folder = node == TTreeView::kNone ? browser::kTopFolder : FolderId(node);
  // The source of the drop decides: anything not dragged from the list is treated as files to add,
  // while the list's selected rows are moved.
  if (drop.rows != browser_.Entries) return AddFiles(drop.files, folder);
  std::vector<Row> rows;
  for (const int item : browser_.Entries->Selected())
    if (item >= 0 && std::size_t(item) < browser_.Rows().size())
      rows.push_back(browser_.Rows()[item]);
  MoveRows(rows, folder);
}

void BrowserDrops::AddFiles(const std::vector<std::string>& files, FolderId folder) {
  // Worked out once before the loop, so the folder's id is not needed again after staging has
  // begun.
  const std::string under = StoredFolderPath(browser_.Index(), folder);
  int staged = 0;
  std::string refused;
  for (const std::string& file : files) {
    // A refusal does not stop the rest: later files are still tried, but just the first reason is
    // kept for the message.
    const std::string reason = AddOne(file, under, staged);
    if (!reason.empty() && refused.empty()) refused = DroppedName(file) + ": " + reason;
  }
  std::string text = "Staged " + Plural(std::uint64_t(staged), "change", "changes") + ".";
  if (!refused.empty()) text += " Not staged: " + refused;
  browser_.Tell(text);
}

// A folder is added with everything below it; a file over one of the same name replaces it
// only when the question is answered Yes.
std::string BrowserDrops::AddOne(const std::string& file, const std::string& under, int& staged) {
  const std::string leaf = DroppedName(file);
  const std::string name = Joined(under, leaf);
  // With an error code these calls report failure instead of throwing. A path that cannot be
  // examined counts as no folder and goes on as a file.
  std::error_code error;
  std::string reason;
  if (std::filesystem::is_directory(ToPath(file), error)) {
    reason = staging_.StageAddFolder(file, under);
  } else if (const std::optional<std::uint64_t> size = staging_.FileSize(name)) {
    const std::uint64_t fileSize = std::filesystem::file_size(ToPath(file), error);
    // The time given for the stored file is that of the archive file itself. On an error file_size
    // returns the largest possible number, so 0 is shown instead.
    const std::string question = ReplaceQuestionText(name, *size, TimeText(browser_.ArchivePath()),
                                                     leaf, error ? 0 : fileSize, TimeText(file));
    // Answering No is neither a change nor a refusal: the empty reason keeps it out of the
    // message, and returning here keeps it out of the count.
    if (!Question().Ask("Replace", question)) return {};
    reason = staging_.StageReplace(name, file);
  } else {
    reason = staging_.StageAdd(file, under);
  }
  if (reason.empty()) ++staged;
  return reason;
}

// Every name is taken before the first move is staged: staging may show the archive anew.
void BrowserDrops::MoveRows(const std::vector<Row>& rows, FolderId folder) {
  const browser::ArchiveIndex& index = browser_.Index();
  const std::string into = StoredFolderPath(index, folder);
  std::vector<std::string> moved;
  for (const Row row : rows) {
    std::string from =
        row.folder() ? StoredFolderPath(index, row.id()) : index.StoredName(row.id());
    // Leaves out rows that already lie in the target folder, so "maps/a.txt" dropped on "maps"
    // stages nothing.
    if (!from.empty() && ParentOf(from) != into) moved.push_back(std::move(from));
  }
  int staged = 0;
  std::string refused;
  for (const std::string& from : moved) {
    // The slash in the test matters: "maps" may not go into "maps/e1", but it may go into "maps2",
    // which merely begins with the same letters.
    const std::string reason = into == from || into.starts_with(from + "/")
                                   ? "a folder cannot go into itself"
                                   : staging_.StageRename(from, Joined(into, LeafOf(from)));
    if (reason.empty()) ++staged;
    if (!reason.empty() && refused.empty()) refused = DisplayText(from) + ": " + reason;
  }
  std::string text = "Staged " + Plural(std::uint64_t(staged), "move", "moves") + ".";
  if (!refused.empty()) text += " Not moved: " + refused;
  browser_.Tell(text);
}

std::string BrowserEditStaging::StageAdd(const std::string& file, const std::string& folder) {
  // A list of one file, so the reason that comes back belongs to that file alone.
  return edit_.AddFiles({file}, folder);
}

std::string BrowserEditStaging::StageAddFolder(const std::string& folder,
                                               const std::string& under) {
  return edit_.AddFolder(folder, under);
}

std::string BrowserEditStaging::StageReplace(const std::string& name, const std::string& file) {
  return edit_.Replace(name, file);
}

std::string BrowserEditStaging::StageRename(const std::string& from, const std::string& to) {
  return edit_.Rename(from, to);
}

// The folder is found level by level from the top, and the file among the folder's own.
std::optional<std::uint64_t> BrowserEditStaging::FileSize(const std::string& name) const {
  FolderId folder = browser::kTopFolder;
  const std::string parent = ParentOf(name);
  for (std::size_t start = 0; !parent.empty() && start <= parent.size();) {
    // Without a further separator the search gives npos, which min turns into the end of the text.
    // For "maps/e1" the levels are 0 to 4 and 5 to 7; start then becomes 8, past the length of 7,
    // and the loop ends. An empty parent skips the loop and leaves the top folder.
    const std::size_t end = std::min(parent.find_first_of("/\\", start), parent.size());
    const std::string level = parent.substr(start, end - start);
    const auto subs = shown_.Subfolders(folder);
    const auto found = std::find_if(subs.begin(), subs.end(), [&](FolderId sub) {
      // Compared by stored spelling, because the name passed in is a stored one and the index may
      // show the level escaped.
      return LeafOf(StoredFolderPath(shown_, sub)) == level;
    });
    if (found == subs.end()) return std::nullopt;
    folder = *found;
    start = end + 1;
  }
  for (const browser::EntryId id : shown_.Files(folder))
    if (shown_.StoredName(id) == name) return shown_.Size(id);
  return std::nullopt;
}

}  // namespace tamwick

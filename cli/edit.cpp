/*
 * Defines the commands that add, delete and rename entries of an archive, and carries them out.
 * AddEditCommands binds their arguments to the CommandLine, FinishEditLine checks after parsing
 * what the parser was not told, and Edit opens the archive as a ChangeList, stages the changes on
 * it and saves once. Staging collects refusals instead of stopping at the first, and a single one
 * keeps the archive from being saved. A dry run shares this path and returns just before the save.
 * An empty `newArchive` stands throughout for changing the archive in place.
 */
#include "cli/edit.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string_view>
#include <vector>

#include "archive/repack/change_list.h"
#include "archive/tgck/entry_pattern.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/reports.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

// N_ only marks the text for the catalogue; Tr looks the translation up where the footer is built.
constexpr const char* kSaving =
    N_("The archive is written to a temporary file beside it, which takes its name only when "
       "complete: a stop, an error or a kill leaves it as it was. Untouched entries keep their "
       "order, stored names, bytes and every field the format leaves uninterpreted.");

// Declares ARCHIVE, so it has to be called before a command adds its own positional: CLI11 fills
// positionals in the order they were added, and the first word would otherwise go to FILE, NAME or
// OLD NEW.
void AddSaving(CLI::App* sub, CommandLine& line) {
  // TakeLast makes a repeated option override the earlier one instead of being an error: `-o a -o
  // b` writes b.
  sub->add_option("-o,--output", line.newArchive,
                  "Write the changed archive to NEW and leave ARCHIVE as it is")
      ->type_name("NEW")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  sub->add_flag("-f,--force", line.force, "Replace NEW when a file of that name exists");
  sub->add_flag("-n,--dry-run", line.dryRun, "Print what would change, and write nothing");
  sub->add_option("ARCHIVE", line.original, "The archive to change")->required();
}

CLI::App* AddAdd(CLI::App& app, CommandLine& line, std::map<const CLI::App*, std::string>& usages) {
  CLI::App* add = app.add_subcommand(
      "add",
      "Put files into the archive, a folder with everything below it; a file whose name "
      "the archive holds replaces that entry's bytes");
  usages[add] =
      "tamwick-cli add [-n] [-o NEW [-f]] ARCHIVE FILE... [--to FOLDER]\n"
      "       tamwick-cli add [-n] [-o NEW [-f]] ARCHIVE FILE --as NAME";
  auto* to = add->add_option("--to", line.editTo,
                             "The folder in the archive the files go into (default: the top)");
  to->type_name("FOLDER");
  // CLI11 applies excludes both ways, so --to and --as together are a usage error in either order.
  // StageAdds counts on it, as it would use the name and ignore the folder.
  auto* as = add->add_option("--as", line.editAs, "The one FILE's name in the archive");
  as->type_name("NAME")->excludes(to);
  AddSaving(add, line);
  add->add_option("FILE", line.editArgs, "Files and folders to add")->required();
  add->footer(
      Tr("A folder is added under its own name, its empty folders as 'name/' entries. Names are\n"
         "checked as a new entry's are: names Windows would misread, names that differ from\n"
         "another only in letter case, names longer than 257 UTF-16 units, and the archive's\n"
         "2 GiB are refused, and then nothing is written. Added entries hold zero in the fields\n"
         "the format leaves uninterpreted."));
  return add;
}

}  // namespace

EditCommands AddEditCommands(CLI::App& app, CommandLine& line,
                             std::map<const CLI::App*, std::string>& usages) {
  EditCommands commands;
  commands.add = AddAdd(app, line, usages);
  commands.remove = app.add_subcommand(
      "delete", "Take entries out of the archive: stored names or patterns, as for extract -i");
  usages[commands.remove] = "tamwick-cli delete [-n] [-o NEW [-f]] ARCHIVE NAME...";
  AddSaving(commands.remove, line);
  commands.remove
      ->add_option("NAME", line.editArgs, "Stored names or patterns; a folder takes all below it")
      ->required();
  commands.rename = app.add_subcommand(
      "rename", "Give entries or folders new names, which may put them in other folders");
  usages[commands.rename] = "tamwick-cli rename [-n] [-o NEW [-f]] ARCHIVE OLD NEW [OLD NEW]...";
  AddSaving(commands.rename, line);
  commands.rename
      ->add_option("OLD NEW", line.editArgs,
                   "Pairs of a stored name (an entry, else a folder) and its new name")
      ->required();
  // Of the three only add has a footer by now, so only there does a blank line come before the
  // saving note.
  for (CLI::App* sub : {commands.add, commands.remove, commands.rename}) {
    sub->footer(std::string(sub->get_footer()) + (sub->get_footer().empty() ? "" : "\n\n") +
                Fill(Tr("Saving: {1}"), {Tr(kSaving)}));
  }
  return commands;
}

// To be called after parsing. An empty result means either that the line is in order or that none
// of the three commands was given, in which case `line.command` is left untouched.
std::string FinishEditLine(const EditCommands& commands, CommandLine& line) {
  if (commands.add->parsed())
    line.command = CommandLine::Command::kAdd;
  else if (commands.remove->parsed())
    line.command = CommandLine::Command::kDelete;
  else if (commands.rename->parsed())
    line.command = CommandLine::Command::kRename;
  else
    return "";
  const CLI::App* sub = commands.add->parsed()      ? commands.add
                        : commands.remove->parsed() ? commands.remove
                                                    : commands.rename;
  if (line.original.empty()) return N_("an empty archive name");
  // Asks the parser whether the option was given, because an empty `newArchive` alone means in
  // place: `-o ""` would otherwise overwrite the original.
  if (sub->count("--output") > 0 && line.newArchive.empty())
    return N_("--output: an empty file name");
  // StageAdds gives every FILE the same --as name, so a second file would aim at the entry of the
  // first.
  if (line.command == CommandLine::Command::kAdd && commands.add->count("--as") > 0 &&
      line.editArgs.size() != 1) {
    return N_("--as names one FILE");
  }
  // StageRenames takes the words two by two and would drop an odd last one silently: `a b c` would
  // rename a to b and forget c.
  if (line.command == CommandLine::Command::kRename && line.editArgs.size() % 2 != 0) {
    return N_("rename takes pairs of OLD and NEW names");
  }
  return "";
}

// The names compared here must stay those given to add_subcommand.
std::string EditArgumentsMissing(const std::string& command) {
  if (command == "add") return Tr("add takes an archive and one or more files");
  if (command == "delete") return Tr("delete takes an archive and one or more stored names");
  if (command == "rename") return Tr("rename takes an archive and pairs of OLD and NEW names");
  return "";
}

namespace {

class SavePrinter : public RepackHost {
 public:
  SavePrinter(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void Line(RepackLine kind, const std::string& text) override {
    Print(kind == RepackLine::kError ? err_ : out_, "%s\n", text.c_str());
  }
  // Lets a request to end stop the save through its own return path, after which Edit can still
  // tell the user and choose the exit status.
  bool Stop() override { return EndRequest() != 0; }

 private:
  std::FILE* out_;
  std::FILE* err_;
};

// Narrow paths of std::filesystem are in the ANSI code page on Windows; ours are UTF-8.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The last level of a file's path, as the archive is to name it.
std::string LeafOf(const std::string& file) {
  std::error_code error;
  // Resolves `.` and `..`, which are no names for an entry: adding `.` uses the real name of the
  // current folder. On failure the path is taken as typed.
  std::filesystem::path path = std::filesystem::weakly_canonical(PathOf(file), error);
  if (error) path = PathOf(file);
  // A path that ends in a separator has an empty last level: `photos/` becomes `photos` here.
  if (!path.has_filename()) path = path.parent_path();
  const std::u8string leaf = path.filename().u8string();
  return std::string(leaf.begin(), leaf.end());
}

// Joins with `/` unless the folder already ends in a separator of either kind: `a` and `b.txt`
// give `a/b.txt`, and `a/` gives the same. An empty folder is the top of the archive.
std::string Under(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/") + name;
}

void StageAdds(const CommandLine& line, ChangeList& list, std::vector<std::string>& refused) {
  for (const std::string& file : line.editArgs) {
    std::error_code error;
    const std::string name = line.editAs.empty() ? Under(line.editTo, LeafOf(file)) : line.editAs;
    std::string problem;
    // The folder test comes first, as Replace and Add are for single files. With the error code it
    // does not throw: a path that cannot be examined counts as no folder and goes on to Replace or
    // Add.
    if (std::filesystem::is_directory(PathOf(file), error)) {
      problem = list.AddFolder(file, name);
    } else if (list.Holds(name)) {
      // Replace takes the name first, while Add and AddFolder take the file first; both are
      // strings, so the compiler would not notice a swap.
      problem = list.Replace(name, file);
    } else {
      problem = list.Add(file, name);
    }
    if (!problem.empty()) refused.push_back(problem);
  }
}

void StageDeletes(const CommandLine& line, ChangeList& list, std::vector<std::string>& refused,
                  std::FILE* err) {
  PatternSelection selection(line.editArgs, {});
  const std::string problem = list.DeleteSelected(selection);
  // Has to follow DeleteSelected, which is what matches the names against the entries. An
  // unmatched name outranks the problem DeleteSelected gave, so one cause is told, not two.
  if (!ReportUnmatched(selection, err)) {
    refused.push_back(Tr("nothing is deleted while a name matches no entry"));
  } else if (!problem.empty()) {
    refused.push_back(problem);
  }
}

void StageRenames(const CommandLine& line, ChangeList& list, std::vector<std::string>& refused) {
  for (std::size_t i = 0; i + 1 < line.editArgs.size(); i += 2) {
    const std::string problem = list.Rename(line.editArgs[i], line.editArgs[i + 1]);
    if (!problem.empty()) refused.push_back(problem);
  }
}

// Changing in place needs no leave to overwrite, so only a NEW name without --force is checked.
// Edit asks this before it opens the archive, and a dry run is refused as well.
bool ExistingRefused(const CommandLine& line, std::FILE* err) {
  if (line.newArchive.empty() || line.force || NothingAt(line.newArchive)) return false;
  PrintText(err, ExistsLine(line.newArchive));
  return true;
}

}  // namespace

int Edit(const CommandLine& line, std::FILE* out, std::FILE* err) {
  CatchEndRequests();
  // Used for messages only; Save gets `newArchive` itself, empty when in place.
  const std::string& written = line.newArchive.empty() ? line.original : line.newArchive;
  if (ExistingRefused(line, err)) return kExitProblem;
  ChangeList list;
  if (const std::string problem = list.Open(line.original); !problem.empty()) {
    Print(err, "%s: %s\n", DisplayText(line.original).c_str(), problem.c_str());
    return kExitProblem;
  }
  std::vector<std::string> refused;
  if (line.command == CommandLine::Command::kAdd) StageAdds(line, list, refused);
  if (line.command == CommandLine::Command::kDelete) StageDeletes(line, list, refused, err);
  if (line.command == CommandLine::Command::kRename) StageRenames(line, list, refused);
  for (const std::string& problem : refused) Print(err, "tamwick-cli: %s\n", problem.c_str());
  // All or nothing: with two good files and one refused, the good ones are not written either.
  if (!refused.empty()) {
    PrintText(err, NothingWrittenText(written));
    return kExitProblem;
  }
  // The changes are listed before saving, in a real run as in a dry one, so these lines alone do
  // not mean that the archive was written.
  list.ForEachLine([out](const std::string& change) { Print(out, "%s\n", change.c_str()); });
  const std::size_t entries = list.EntryCount();
  if (line.dryRun) {
    PrintText(out, Counted("Would write {2}: {1} entry (nothing written: --dry-run)",
                           "Would write {2}: {1} entries (nothing written: --dry-run)", entries,
                           {DisplayText(written)}) +
                       "\n");
    return kExitOk;
  }
  SavePrinter printer(out, err);
  const SaveSummary summary = list.Save(SaveRequest{line.newArchive, line.force}, printer);
  // Tested before EndRequest, so a request that comes once the archive is written still counts as
  // success.
  if (summary.written) {
    PrintText(out, WroteLine(written, summary.entries));
    return kExitOk;
  }
  if (EndRequest() != 0) {
    PrintText(
        err,
        Fill(Tr("Interrupted: nothing written, {1} is as it was."), {DisplayText(written)}) + "\n");
    // The shell's convention for a signal: SIGINT, number 2, gives 130.
    return 128 + EndRequest();
  }
  PrintText(err, NothingWrittenText(written));
  return kExitProblem;
}

}  // namespace tamwick::cli

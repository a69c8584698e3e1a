/*
 * Turns the program's arguments into a ParsedArgs: either text to print with an exit status, or a
 * CommandLine to run. ParseCommandLine builds a Parser, whose constructor registers the commands
 * with CLI11 and ties their options to its members. A few mistakes are caught before the parse;
 * help, version and errors come out of CLI11 as exceptions and become text through Show, or
 * through UsageProblem and Usage. What CLI11 does not check, such as empty paths or options that
 * depend on each other, is checked after the parse, before the line is handed on.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include "archive/extract/extractor.h"
#include "archive/search/search.h"
#include "cli/edit.h"
#include "cli/grep.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::cli {
namespace {

constexpr const char* kProgram = "tamwick-cli";

// TAMWICK_VERSION has to be a string literal, as the compiler joins it with the text on either
// side.
constexpr const char* kVersionText =
    "tamwick-cli " TAMWICK_VERSION "\n(" TAMWICK_VERSION
    " is this release; \"Tamwick v2.0\" is the title of tamwick's window, which stays as it "
    "was.)\n"
    "MIT licence: Copyright (c) 2026 the Tamwick maintainers\n";

constexpr const char* kOverview =
    "Lists, checks, unpacks, compares, changes and repacks TGCK game archives (.rwd).";

// Broken into lines by hand and passed on as it is. Wrap would not keep this layout: it breaks at
// spaces and counts a newline like any other character.
constexpr const char* kFooter =
    "Run 'tamwick-cli COMMAND --help' for a command's options and arguments.\n"
    "\n"
    "Examples (each line to type, then what it does):\n"
    "  tamwick-cli extract Data.rwd\n"
    "      unpacks into Data/ beside the archive\n"
    "  tamwick-cli extract -C out -i \"maps/*\" Data.rwd\n"
    "      unpacks only what is below maps/, into out/\n"
    "  tamwick-cli list -l Data.rwd\n"
    "      lists sizes, offsets and totals\n"
    "  tamwick-cli cat Data.rwd readme.txt\n"
    "      writes one stored file to standard output\n"
    "  tamwick-cli repack Data.rwd Data -o New.rwd\n"
    "      puts Data/'s files back, into a new archive\n"
    "  tamwick-cli grep -i knight Data.rwd\n"
    "      prints the stored lines that name a knight, in any letter case\n"
    "\n"
    "Exit status: 0 all good; 1 a bad or malformed archive, a file refused, not\n"
    "written or incomplete, a pattern that matched no stored file, Cancel at the\n"
    "overwrite question, or a new archive not written; 2 a usage error; 130 after\n"
    "Ctrl+C (128 + the signal's number after another request to end).\n";

constexpr const char* kPatternHelp =
    "A pattern matches the whole stored name, '\\' read as '/'. '*' and '?' match any "
    "characters, '/' too, and [...] one of a set; letters match in either case. A pattern "
    "that names a folder (maps, maps/) picks everything below it. Excludes win over "
    "includes. Quote patterns, so that the shell leaves them alone: \"maps/*\" in double quotes "
    "works in every shell, cmd and PowerShell too.";

constexpr const char* kDiffHelp =
    "Lines: '+ NAME' only in B, '- NAME' only in A, 'M NAME (SIZE -> SIZE)' other bytes, "
    "'R OLD -> NEW' the same bytes under another name, '! NAME (SOURCE: why)' an entry that is "
    "not compared: a name extract refuses, bytes the archive holds only in part, a file that "
    "cannot be read. A name an archive repeats is compared as extract --overwrite=all leaves "
    "it: its last entry. Exit status: 0 the same, 1 different, 2 a usage error or a source "
    "or file that cannot be read.";

// Two options of `command` that exclude each other, both given: the first that CLI11 checks.
std::string ExcludedPair(const CLI::App& command) {
  // Looks for a given option that excludes another given one. An empty result means that no such
  // pair was found, and UsageProblem then falls back on CLI11's own message.
  for (const CLI::Option* option : command.get_options()) {
    if (option->count() == 0) continue;
    for (const CLI::Option* other : option->get_excludes()) {
      if (other->count() > 0) {
        return option->get_name() + " and " + other->get_name() + " cannot be used together";
      }
    }
  }
  return "";
}

// An option that takes a value given last, with none after it.
std::string MissingValue(const CLI::App& command, const std::vector<std::string>& args) {
  // Looks at the last argument before "--", or at the last of all when there is no "--": in
  // `extract A.rwd -o` that is -o, and nothing follows it.
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  // The comparison with begin() comes first, as there is no element before it when the list is
  // empty or starts with "--".
  if (optionsEnd == args.begin() || !(optionsEnd - 1)->starts_with("-")) return "";
  const CLI::Option* option = command.get_option_no_throw(*(optionsEnd - 1));
  // A flag expects no value, so one at the end is not what went wrong.
  if (option == nullptr || option->get_expected_min() == 0) return "";
  return option->get_name() + " needs a value";
}

// What no option or argument took, joined as CLI11 lists it.
std::string ArgumentsLeft(const CLI::App& app) {
  // `true` takes in what the subcommands left over as well, not just the program itself.
  std::vector<std::string> left = app.remaining(true);
  std::string text;
  for (auto item = left.rbegin(); item != left.rend(); ++item) {
    text += (text.empty() ? "" : " ") + *item;
  }
  return text;
}

// A usage error as one line of ours, from what the parse left in `app` and the error's kind.
std::string UsageProblem(const CLI::ParseError& error, const CLI::App& app, const CLI::App* command,
                         const std::vector<std::string>& args) {
  // An empty name stands for arguments in which no command was recognised.
  const std::string name = command == nullptr ? "" : command->get_name();
  const auto is = [&error](CLI::ExitCodes code) {
    return error.get_exit_code() == static_cast<int>(code);
  };
  // CLI11 reports a missing command and a missing argument as the same kind of error; the name
  // tells them apart. `list` without an archive ends at the last line here: "list takes one or
  // more archives".
  if (is(CLI::ExitCodes::RequiredError)) {
    if (name.empty()) return "no command given";
    if (name == "cat") return "cat takes an archive and one or more stored names";
    if (name == "repack") return "repack takes ORIGINAL FOLDER and -o NEW or --in-place";
    if (name == "create") return "create takes NEW FOLDER";
    if (name == "diff") return "diff takes A and B: two archives, or an archive and a folder";
    // An empty answer means that the name is not one of the editing commands, and the search goes
    // on.
    if (const std::string edit = EditArgumentsMissing(name); !edit.empty()) return edit;
    if (name == "grep") return "grep takes a text and one or more archives";
    return name + " takes one or more archives";
  }
  std::string problem;
  // The helpers may find nothing to say. `problem` then stays empty and the last lines use CLI11's
  // text.
  if (command != nullptr && is(CLI::ExitCodes::ExcludesError)) problem = ExcludedPair(*command);
  if (command != nullptr && is(CLI::ExitCodes::ArgumentMismatch)) {
    problem = MissingValue(*command, args);
  }
  if (is(CLI::ExitCodes::ExtrasError)) {
    const std::string extra = ArgumentsLeft(app);
    if (!extra.empty()) {
      problem = (extra.starts_with("-") ? "unknown option: " : "unexpected argument: ") + extra;
    }
  }
  if (!problem.empty()) return problem;
  // Anything else in CLI11's own words, its first line.
  const std::string what = error.what();
  // Without a newline find gives npos, and substr then takes the whole text.
  return what.substr(0, what.find('\n'));
}

// A value of --jobs: a whole number of 1 to kMostJobs.
std::string JobsProblem(const std::string& jobs) {
  // Two characters at most and digits alone, so std::stoi below can neither throw nor overflow,
  // and "+5", " 5" and "064" are refused. The test for empty is needed because all_of holds for an
  // empty text.
  const bool digits =
      !jobs.empty() && jobs.size() <= 2 &&
      std::all_of(jobs.begin(), jobs.end(), [](char c) { return c >= '0' && c <= '9'; });
  // An empty text is how a CLI11 check says that the value is accepted.
  if (digits && std::stoi(jobs) >= 1 && std::stoi(jobs) <= kMostJobs) return "";
  return "'" + jobs + "' is not a number from 1 to " + std::to_string(kMostJobs);
}

// A mode of --overwrite; CLI11 puts the option's name in front of a refusal.
std::string OverwriteModeProblem(const std::string& mode) {
  // std::find compares these with a std::string, thus by content and not by pointer. Case counts:
  // "All" is refused.
  static constexpr std::array kModes{"ask", "all", "none"};
  if (std::find(kModes.begin(), kModes.end(), mode) != kModes.end()) return "";
  return "unknown mode '" + mode + "' (ask, all or none)";
}

// The names take 28 columns and the help text the rest, 79 - 28 = 51, which is Wrap's default
// width.
constexpr std::size_t kNameColumn = 28;
constexpr std::size_t kHelpWidth = 79;

// A help text broken into lines that fit beside the names column; CLI11 indents each line.
std::string Wrap(std::string_view text, std::size_t width = kHelpWidth - kNameColumn) {
  // Fills lines word by word. At width 10, "one two three" puts "one two" (7) on the first line,
  // and "three" would make it 13, so it starts the second. Lengths are counted in bytes.
  std::string wrapped;
  std::size_t lineLength = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // After the last word there is no space left to find, and an empty text ends the loop.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // The test for a line already begun keeps a word longer than the width from being preceded by
    // an empty line; such a word is not split and runs over.
    if (lineLength > 0 && lineLength + 1 + word.size() > width) {
      wrapped += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      wrapped += ' ';
      ++lineLength;
    }
    wrapped += word;
    lineLength += word.size();
  }
  return wrapped;
}

// Help as a person reads it: usage first, then what the command does, options as they are
// typed ("-o, -C, --output=DIR").
class HelpFormatter : public CLI::Formatter {
 public:
  // CLI11 asks for its headings by its own English words, so the label replaces "Positionals"
  // wherever the heading is printed.
  HelpFormatter() {
    column_width(kNameColumn);
    label("Positionals", Tr("Arguments"));
  }
  // Prints the usage line with the description under it. A command without an entry in `usages`
  // shows its bare name.
  std::string make_usage(const CLI::App* app, std::string) const override {
    const auto usage = usages.find(app);
    std::string text =
        Tr("Usage: ") + std::string(usage == usages.end() ? app->get_name() : usage->second);
    text += "\n\n";
    text += Wrap(Tr(app->get_description().c_str()), kHelpWidth) + "\n";
    return text;
  }
  // Left empty because make_usage has already printed the description; otherwise it would appear
  // twice.
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_option_opts(const CLI::Option* opt) const override {
    // Positionals have no name to attach a value to, and a flag takes none.
    if (opt->get_positional() || opt->get_expected_max() == 0) return "";
    return "=" + opt->get_type_name();
  }
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_name(true, false);
    std::string names;
    // Short names come first however the option was declared, then the long ones: "-o, -C,
    // --output".
    for (const std::string& s : opt->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    return names;
  }
  std::string make_option_desc(const CLI::Option* opt) const override {
    return Wrap(Tr(opt->get_description().c_str()));
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    // format_help sets the name and the text in two columns, and the text has been wrapped to fit
    // the second.
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_name(), Wrap(Tr(sub->get_description().c_str())),
                             kNameColumn);
    return out.str();
  }

  // Keyed by the address of the App, so an entry must be made with the pointer that add_subcommand
  // gave.
  std::map<const CLI::App*, std::string> usages;  // one line per command, instead of CLI11's
};

// CLI11 keeps references to these members and writes the parsed values into them, so a Parser has
// to stay where it was built until its values have been read. One command is parsed a run, which
// lets several commands share the fields of `line`.
struct Parser {
  CLI::App app{kOverview, kProgram};
  std::shared_ptr<HelpFormatter> formatter = std::make_shared<HelpFormatter>();
  CommandLine line;
  // Taken as text, like `jobs`, so that our own check can word the refusal. Empty means that the
  // option was not given.
  std::string overwrite;
  std::string jobs;
  int progress = 0;  // 1: --progress, 0: --no-progress, the last one given
  // Kept for its count: `progress` is 0 both by default and after --no-progress, and the count
  // tells the two apart.
  CLI::Option* progressOption = nullptr;
  // cat takes a single archive before its names, so it cannot be bound to the list in `line`;
  // ParseCommandLine moves it there.
  std::string catArchive;
  std::string helpTopic;
  CLI::App* list = nullptr;
  CLI::App* extract = nullptr;
  CLI::App* test = nullptr;
  CLI::App* cat = nullptr;
  CLI::App* repack = nullptr;
  CLI::App* create = nullptr;
  CLI::App* diff = nullptr;
  std::string diffFirst;
  std::string diffSecond;
  CLI::App* grep = nullptr;
  CLI::App* help = nullptr;
  EditCommands edit;
  CLI::Option* repackOutput = nullptr;
  CLI::Option* output = nullptr;

  Parser() {
    // The formatter and the help flag are set before any command is added, because a CLI11
    // subcommand takes both from its parent at the moment it is made.
    app.formatter(formatter);
    app.set_version_flag("-V,--version", kVersionText, "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    // Exactly one command a run; none at all becomes the RequiredError that UsageProblem words as
    // "no command given".
    app.require_subcommand(1);
    app.footer(kFooter);
    formatter->usages[&app] = "tamwick-cli COMMAND [OPTIONS] ARGUMENTS...";
    AddList();
    AddExtract();
    AddTest();
    AddCat();
    AddRepack();
    AddCreate();
    AddDiff();
    edit = AddEditCommands(app, line, formatter->usages);
    grep = AddGrepCommand(app, line);
    formatter->usages[grep] =
        "tamwick-cli grep [-i] [-w] [--hex] [-l | -c] [--include=PATTERN]...\n"
        "                           [--exclude=PATTERN]... TEXT ARCHIVE...";
    // AddGrepCommand has left its own footer unwrapped, so it is read back, wrapped and joined
    // with the text on patterns.
    grep->footer(Wrap(grep->get_footer(), kHelpWidth) + "\n\n" + Wrap(kPatternHelp, kHelpWidth));
    help = app.add_subcommand("help", "Print this help, or a command's");
    formatter->usages[help] = "tamwick-cli help [COMMAND]";
    help->add_option("COMMAND", helpTopic, "A command");
    // Comes last, since Commands() reads pointers that the calls above fill in.
    for (CLI::App* sub : Commands()) sub->group("Commands");
  }

  // The list that the lookups by name, the help and the grouping go through. A new command has to
  // be entered here and the size raised: ParseCommandLine calls a first argument that is not in it
  // an unknown command.
  std::array<CLI::App*, 12> Commands() const {
    return {list, extract, test,     cat,         repack,      create,
            diff, grep,    edit.add, edit.remove, edit.rename, help};
  }

  void AddSelection(CLI::App* sub) {
    // One value each: a repeated -i must not take the archive after it as a second pattern.
    sub->add_option("-i,--include", line.includes,
                    "Only stored files that match PATTERN (repeatable)")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
    sub->add_option("-x,--exclude", line.excludes,
                    "Leave out stored files that match PATTERN "
                    "(repeatable)")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
  }

  void AddList() {
    list = app.add_subcommand(
        "list", "One line per stored file: its size in bytes, a tab, its stored name");
    formatter->usages[list] =
        "tamwick-cli list [-l | --json] [-i PATTERN]... [-x PATTERN]... ARCHIVE...";
    auto* longOpt =
        list->add_flag("-l,--long", line.longListing,
                       "A header, each file's data offset in the archive, and a totals line");
    auto* jsonOpt = list->add_flag(
        "--json", line.json,
        "One JSON array: per archive its path, entries (index, name, size, offset) and problems");
    // Both shape the same listing, so CLI11 refuses them together and ExcludedPair words the
    // message.
    longOpt->excludes(jsonOpt);
    AddSelection(list);
    list->add_option("ARCHIVE", line.archives,
                     "Archives; each is headed by its path when more "
                     "than one is given")
        ->required();
    list->footer(Wrap(kPatternHelp, kHelpWidth));
  }

  void AddExtract() {
    extract = app.add_subcommand(
        "extract",
        "Unpack each archive into the folder named after it beside it (Data.rwd into Data/), "
        "or with -o into DIR. Log lines go to standard output, errors to standard error.");
    formatter->usages[extract] =
        "tamwick-cli extract [-o DIR] [-i PATTERN]... [-x PATTERN]...\n"
        "                           [--overwrite=ask|all|none] [--changed-from BASE] [-j N]\n"
        "                           [-q | -v] ARCHIVE...";
    output = extract->add_option(
        "-o,-C,--output", line.outDir,
        "Unpack straight into DIR (made if missing); every archive given goes into "
        "it. Given twice, the last counts");
    output->type_name("DIR")->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The check returns the text of a refusal, and CLI11 turns one that is not empty into a parse
    // error. It is bound to a string, which ParseCommandLine turns into an OverwriteMode
    // afterwards.
    extract
        ->add_option("--overwrite", overwrite,
                     "An existing file: ask on the terminal, replace all, or keep all (default: "
                     "ask when input is a terminal, else none). The question takes y, A, n, N, "
                     "c or the words yes, all, no, none, cancel in any case")
        ->type_name("MODE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(
            CLI::Validator([](std::string& mode) { return OverwriteModeProblem(mode); }, "", ""));
    // Checked as text by JobsProblem and turned into a number after the parse. Without the option
    // line.jobs keeps its default.
    extract
        ->add_option(
            "-j,--jobs", jobs,
            "Make up to N small files at once, on as many threads (1 to 64; default: "
            "the processors it may run on, at most 8). The log, the questions and the outcome are "
            "the same as with 1")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator([](std::string& n) { return JobsProblem(n); }, "", ""));
    AddChangedFrom(extract,
                   "Unpack only the files that differ from BASE (an archive or a folder): "
                   "those added, changed or moved to another name");
    AddSelection(extract);
    auto* quiet = extract->add_flag("-q,--quiet", line.quiet, "Print errors only");
    auto* verbose = extract->add_flag(
        "-v,--verbose", line.verbose,
        "One line per stored file: extracting, replacing or keeping, and its name");
    quiet->excludes(verbose);
    // Two names for one int: the first stores 1, the second 0. With the last one counting,
    // `--progress --no-progress` ends at 0 instead of being an error.
    progressOption = extract->add_flag(
        "--progress{1},--no-progress{0}", progress,
        "A progress line on stderr (archive, percent, bytes, rate, time left) even "
        "when it is no terminal, or none at all (default: when stderr is a "
        "terminal and not -q)");
    progressOption->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    extract->add_option("ARCHIVE", line.archives, "Archives to unpack")->required();
    extract->footer(Wrap(kPatternHelp, kHelpWidth));
  }

  void AddTest() {
    test = app.add_subcommand(
        "test",
        "Read every entry without writing; report structural problems, unsafe names "
        "and stored files outside the archive");
    formatter->usages[test] = "tamwick-cli test [--case-insensitive] ARCHIVE...";
    test->add_flag("--case-insensitive", line.caseInsensitive,
                   "Also report files that a folder which ignores letter case would take for "
                   "one (A.txt and a.txt); always on Windows");
    test->add_option("ARCHIVE", line.archives, "Archives to check")->required();
  }

  void AddCat() {
    cat = app.add_subcommand(
        "cat",
        "Write the stored bytes of the named files to standard output, in directory "
        "order");
    formatter->usages[cat] = "tamwick-cli cat ARCHIVE NAME...";
    cat->add_option("ARCHIVE", catArchive, "The archive")->required();
    // The names go where extract's -i puts its patterns, so both are the same kind of selection.
    cat->add_option("NAME", line.includes, "Stored names or patterns, as for extract -i")
        ->required();
    cat->footer(Wrap(kPatternHelp, kHelpWidth));
  }

  void AddRepack() {
    repack = app.add_subcommand(
        "repack",
        "Write a new archive from ORIGINAL with the files under FOLDER put back where "
        "extract unpacked them; all else kept as ORIGINAL has it");
    formatter->usages[repack] =
        "tamwick-cli repack [--add] [-f] [--hard-links] [-v] ORIGINAL FOLDER -o NEW\n"
        "       tamwick-cli repack [--add] [--hard-links] [-v] --in-place ORIGINAL FOLDER";
    // Not marked as required, because --in-place can stand in for it. ParseCommandLine refuses a
    // repack that has neither.
    repackOutput = repack->add_option("-o,--output", line.newArchive,
                                      "The new archive; it may not be ORIGINAL itself");
    repackOutput->type_name("NEW")->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto* inPlace = repack->add_flag("--in-place", line.inPlace,
                                     "Replace ORIGINAL with the new archive, as safely");
    // The other half of that rule: both together are refused during the parse.
    inPlace->excludes(repackOutput);
    repack->add_flag("--add", line.add,
                     "Append the files ORIGINAL does not name, in the byte order of their "
                     "paths, with zero in the fields the format leaves uninterpreted (a game "
                     "may expect values there)");
    AddReplacing(repack);
    repack->add_flag("-v,--verbose", line.verbose,
                     "One line per entry: unchanged, changed, kept or added, and its name");
    repack->add_option("ORIGINAL", line.original, "The archive to repack")->required();
    repack->add_option("FOLDER", line.folder, "Where its files are, as extract left them")
        ->required();
    // The rules a user has to know before trusting a repack with an archive; a change in what
    // repack keeps, lists or refuses has to be told here too.
    repack->footer(Wrap(
        "Each stored file's bytes come from the file under FOLDER at the path extract unpacks it "
        "to. Entry order, stored names and every byte the format leaves uninterpreted are kept; "
        "only sizes and offsets follow the new bytes. A stored file whose file is missing keeps "
        "ORIGINAL's bytes and is listed; files ORIGINAL does not name are listed and left out. "
        "The new archive is written to a temporary file beside it and takes its name only when "
        "complete. Nothing is written when an entry cannot be written back (ORIGINAL holds it only "
        "in "
        "part and its file is missing, a file changed while it was read, the new archive would "
        "pass the format's 2 GiB) or when FOLDER holds a symbolic link or junction, or a file "
        "with more than one name without --hard-links. An existing NEW is replaced only with "
        "--force.",
        kHelpWidth));
  }

  // What repack and create may replace and read beyond the plain case.
  void AddReplacing(CLI::App* sub) {
    sub->add_flag("-f,--force", line.force, "Replace NEW when a file of that name exists");
    sub->add_flag("--hard-links", line.hardLinks,
                  "Read files under FOLDER that have more than one name (hard links); one of "
                  "their names may lie outside FOLDER");
  }

  void AddCreate() {
    create = app.add_subcommand("create",
                                "Write a new archive of FOLDER's files, for tests and new content");
    formatter->usages[create] =
        "tamwick-cli create [-f] [--hard-links] [-v] [--changed-from BASE] NEW FOLDER";
    AddReplacing(create);
    // Stores into the same field as extract's option of that name, but with another meaning for
    // the user, hence a help text of its own.
    AddChangedFrom(create,
                   "A patch archive: only FOLDER's files that BASE lacks or holds with other "
                   "bytes, BASE's entries in its order with its records, then the new files; "
                   "the removed ones are listed");
    create->add_flag("-v,--verbose", line.verbose, "One line per entry added");
    create->add_option("NEW", line.newArchive, "The new archive")->required();
    create->add_option("FOLDER", line.folder, "The files to store")->required();
    create->footer(
        Wrap("Entries come in the byte order of their paths ('/' between levels), empty folders "
             "as 'name/' entries, with zero in every field the format leaves uninterpreted: a "
             "game may expect values there. Names that extract would refuse, names holding '\\' "
             "and names that are not valid UTF-8 are refused, and nothing is written; so are "
             "symbolic links and junctions, and files with more than one name without "
             "--hard-links. An existing NEW is replaced only with --force; NEW itself, when it "
             "lies inside FOLDER, is never stored.",
             kHelpWidth));
  }

  // The help text is the caller's, as the commands use BASE for different ends; a repeated option
  // counts by its last value.
  void AddChangedFrom(CLI::App* sub, const char* help) {
    sub->add_option("--changed-from", line.changedFrom, help)
        ->type_name("BASE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }

  void AddDiff() {
    diff = app.add_subcommand(
        "diff",
        "Compare two archives, or an archive and a folder, by the paths their files unpack to: "
        "one line per difference");
    formatter->usages[diff] =
        "tamwick-cli diff [--stat | --json | -q] [--case-insensitive] [-i PATTERN]...\n"
        "                        [-x PATTERN]... A B";
    auto* stat = diff->add_flag("--stat", line.stat, "Totals only: same, added, removed, ...");
    auto* json = diff->add_flag("--json", line.json, "One JSON object: the differences, totals");
    auto* quiet = diff->add_flag("-q,--quiet", line.quiet, "Print nothing; the exit status tells");
    // With the next line, the three options exclude one another pair by pair, as each asks for a
    // different form of output.
    stat->excludes(json);
    quiet->excludes(stat)->excludes(json);
    diff->add_flag("--case-insensitive", line.caseInsensitive,
                   "Paths that differ only in letter case are one, as in a folder that ignores "
                   "it; always on Windows");
    AddSelection(diff);
    // Two separate strings instead of a list, so that exactly two sources are taken and it stays
    // clear which is A.
    diff->add_option("A", diffFirst, "The archive or folder compared with")->required();
    diff->add_option("B", diffSecond, "The archive or folder compared")->required();
    diff->footer(Wrap(kDiffHelp, kHelpWidth));
  }

  // The help of the program or of one command, whichever command the arguments chose.
  std::string HelpOf(const CLI::App* command) const {
    // Asks the formatter directly: CLI11's own help() hands over to a command that was parsed,
    // which would be wrong for the program's help after `help`.
    return formatter->make_help(command, command->get_name(), CLI::AppFormatMode::Normal);
  }

  const CLI::App* CommandNamed(const std::string& name) const {
    for (const CLI::App* sub : Commands()) {
      if (sub->get_name() == name) return sub;
    }
    // Null also for the empty name that CommandOf gives; UsageProblem takes it to mean that there
    // is no command.
    return nullptr;
  }

  // The command the arguments name, for messages; empty when there is none.
  std::string CommandOf(const std::vector<std::string>& args) const {
    // The first argument without a leading "-" decides. If it is not a command the search stops
    // there, so a command's name later on, perhaps a file called "list", is not mistaken for the
    // command.
    for (const std::string& a : args) {
      if (a.starts_with("-")) continue;
      for (const CLI::App* sub : Commands()) {
        if (sub->get_name() == a) return a;
      }
      return "";
    }
    return "";
  }
};

// Shared by the check before the parse, for "--output=", and the one after it, for an empty
// argument after -o.
constexpr const char* kEmptyOutput = "--output: an empty folder name";

// In cmd and PowerShell a '\' right before a closing quote keeps the quote, and the argument
// goes on: -o "C:\out dir\" A.rwd arrives as the one argument `C:\out dir" A.rwd`. No file
// name on Windows holds a '"'.
std::string QuoteHint(const std::vector<std::string>& args) {
  // Elsewhere a quote may be part of a file name, so there is nothing to hint at.
  if (!kHostRules.windows) return "";
  for (const std::string& a : args) {
    if (a.find('"') != std::string::npos) {
      return "One argument is " + DisplayText(a) +
             ": a '\\' before a closing quote keeps the quote and joins the arguments after "
             "it. Leave out the last '\\' (\"C:\\out dir\"), or double it (\"C:\\out dir\\\\\").\n";
    }
  }
  return "";
}

// The problem may quote an argument, which is shown safely like every other outside text.
ParsedArgs Usage(const std::string& problem, const std::vector<std::string>& args = {}) {
  ParsedArgs parsed;
  // One line with the problem, a hint on quoting if `args` calls for one, then where to find help.
  // Callers pass `args` where a stray quote could be the cause.
  parsed.text = std::string(kProgram) + ": " + DisplayText(problem) + "\n" + QuoteHint(args) +
                "Try 'tamwick-cli --help'.\n";
  parsed.toStderr = true;
  parsed.status = 2;
  return parsed;
}

// For help and version: text that was asked for, so stream and status keep their defaults, unlike
// in Usage.
ParsedArgs Show(std::string text) {
  ParsedArgs parsed;
  parsed.text = std::move(text);
  return parsed;
}

}  // namespace

ParsedArgs ParseCommandLine(const std::vector<std::string>& args) {
  Parser p;
  // Has to come before args[0] is looked at below.
  if (args.empty()) return Usage("no command given");
  // An unknown command in front, before CLI11 calls it a missing one.
  if (!args[0].starts_with("-") && p.CommandOf({args[0]}).empty()) {
    return Usage("unknown command: " + args[0]);
  }
  // CLI11 takes "--output=" for "--output" and the next argument for its value.
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  // Searched up to "--" alone, since anything after it is an argument and not an option, even if
  // it reads "--output=".
  if (std::find(args.begin(), optionsEnd, "--output=") != optionsEnd) {
    if (p.CommandOf(args) == "extract") return Usage(kEmptyOutput);
    if (p.CommandOf(args) == "repack") return Usage("--output: an empty file name");
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  // CLI11 derives CallForHelp and CallForVersion from ParseError, so their handlers must stand
  // before the general one, or a request for help would end as a usage error.
  try {
    p.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // --help given after a command shows that command's help; given before any, the program's.
    for (CLI::App* sub : p.Commands()) {
      if (sub->parsed()) return Show(p.HelpOf(sub));
    }
    return Show(p.HelpOf(&p.app));
  } catch (const CLI::CallForVersion& version) {
    return Show(version.what());
  } catch (const CLI::ParseError& error) {
    // The command is looked up in the arguments and not in the parser's state. CommandNamed gives
    // null when none is named, which UsageProblem allows for.
    return Usage(UsageProblem(error, p.app, p.CommandNamed(p.CommandOf(args)), args), args);
  }

  // Answered before `run` is set, so that help never starts a command.
  if (p.help->parsed()) {
    if (p.helpTopic.empty()) return Show(p.HelpOf(&p.app));
    for (CLI::App* sub : p.Commands()) {
      if (sub->get_name() == p.helpTopic) return Show(p.HelpOf(sub));
    }
    return Usage("no such command: " + p.helpTopic);
  }

  ParsedArgs parsed;
  // The checks below may still refuse the line. They return a ParsedArgs of their own, made by
  // Usage, and this one is dropped.
  parsed.run = true;
  CommandLine& line = p.line;
  if (p.list->parsed()) line.command = CommandLine::Command::kList;
  if (p.extract->parsed()) line.command = CommandLine::Command::kExtract;
  if (p.test->parsed()) line.command = CommandLine::Command::kTest;
  if (p.cat->parsed()) {
    line.command = CommandLine::Command::kCat;
    // The archive joins the list that the other commands fill, so it is found in the same place
    // for all of them.
    line.archives = {p.catArchive};
  }
  if (p.repack->parsed()) {
    line.command = CommandLine::Command::kRepack;
    // Neither -o nor --in-place was given.
    if (!line.inPlace && p.repackOutput->count() == 0) {
      return Usage("repack takes -o NEW or --in-place");
    }
    // -o was given, but with an empty value, as an unset variable in a script leaves it.
    if (!line.inPlace && line.newArchive.empty()) return Usage("--output: an empty file name");
  }
  if (p.create->parsed()) line.command = CommandLine::Command::kCreate;
  if (p.diff->parsed()) {
    line.command = CommandLine::Command::kDiff;
    // The order matters: the first is A, the source compared with, and the second is B.
    line.archives = {p.diffFirst, p.diffSecond};
  }
  // Called whichever command was parsed; it gets the editing commands to tell whether one of them
  // was. An empty text means that there is no complaint.
  if (const std::string problem = FinishEditLine(p.edit, line); !problem.empty()) {
    return Usage(problem);
  }
  if (p.grep->parsed()) {
    line.command = CommandLine::Command::kGrep;
    // This query is built to be checked and then dropped, so that a bad text is a usage error
    // before any archive is opened. What runs later reads line.grep.
    const SearchQuery query{line.grep.text, false, false, line.grep.hex};
    if (const std::string problem = QueryProblem(query); !problem.empty()) return Usage(problem);
  }
  const bool repacking = p.repack->parsed() || p.create->parsed();
  // create has no ORIGINAL, so an empty one counts as an error for repack alone.
  if (repacking && (line.original.empty() && p.repack->parsed())) {
    return Usage("an empty archive name");
  }
  // CLI11 accepts an empty argument as given, so a required path can still be empty here. When
  // both are empty the folder is the one named.
  if (repacking && (line.folder.empty() || (p.create->parsed() && line.newArchive.empty()))) {
    return Usage(line.folder.empty() ? "an empty folder name" : "an empty archive name");
  }
  // Empty means not given, since OverwriteModeProblem refuses an empty mode. It has also limited
  // the rest to three words, so what is neither "ask" nor "all" is "none".
  if (!p.overwrite.empty()) {
    line.overwriteGiven = true;
    line.overwrite = p.overwrite == "ask"   ? OverwriteMode::kAsk
                     : p.overwrite == "all" ? OverwriteMode::kAll
                                            : OverwriteMode::kNone;
  }
  // Without the option line.progress is left alone, so that not given stays distinct from
  // --no-progress.
  if (p.progressOption->count() > 0) line.progress = p.progress == 1;
  // JobsProblem has let through one or two digits, so the conversion cannot fail.
  if (!p.jobs.empty()) line.jobs = std::stoi(p.jobs);
  // A script's `-o "$UNSET"` must not unpack beside the archive instead.
  if (line.command == CommandLine::Command::kExtract && p.output->count() > 0 &&
      line.outDir.empty()) {
    return Usage(kEmptyOutput);
  }
  // Without -o the folder is named after the archive, and an empty name gives none.
  if (line.command == CommandLine::Command::kExtract && line.outDir.empty() &&
      std::any_of(line.archives.begin(), line.archives.end(),
                  [](const std::string& s) { return s.empty(); })) {
    return Usage("an empty archive name");
  }
  // Gathers the paths the parse has accepted. A joined argument such as `C:\out dir" A.rwd` can
  // pass as a valid value of -o, and the quote in it is the sign that the shell ran arguments
  // together.
  std::vector<std::string> files = line.archives;
  for (const std::string* file : {&line.outDir, &line.original, &line.folder, &line.newArchive}) {
    files.push_back(*file);
  }
  // The hint is used as the test, so this check does nothing outside Windows. `files` is passed on
  // for Usage to print the same hint under the problem.
  if (const std::string hint = QuoteHint(files); !hint.empty()) {
    return Usage("a file name with a '\"' in it", files);
  }
  // Done last, as `line` refers to the Parser's own member and is left moved-from.
  parsed.line = std::move(line);
  return parsed;
}

}  // namespace tamwick::cli

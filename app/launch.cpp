#include "app/launch.h"
#include "sysutils/catalogue.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace tamwick {

namespace {

bool IsOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

// The log names each archive by its full path, as the file dialog gives it. Names are UTF-8 on
// every system, also where the file system's own are UTF-16.
std::string FullPath(const std::string& argument) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(
      std::filesystem::path(std::u8string(argument.begin(), argument.end())), error);
  const std::u8string full = absolute.u8string();
  return error ? argument : std::string(full.begin(), full.end());
}

}  // namespace

Launch LaunchOf(const std::vector<std::string>& arguments) {
  Launch launch;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == kExtractToOption) {
      launch.extractTo = true;
    } else if (!optionsEnded && (argument == kBrowseOption || argument == kExtractOption)) {
      launch.browse = argument == kBrowseOption;  // the one given last counts
    } else if (!optionsEnded && argument.starts_with(kLanguageOption)) {
      launch.language = argument.substr(std::string_view(kLanguageOption).size());
    } else if (!optionsEnded && IsOption(argument)) {
      launch.refused = argument;
      return launch;
    } else {
      launch.archives.push_back(FullPath(argument));
    }
  }
  return launch;
}

void Start(TTamwickMainForm& form, const Launch& launch) {
  if (launch.Browses()) {
    if (launch.archives.empty()) form.BrowseClick(form.Browse);
    for (const std::string& archive : launch.archives) form.OpenBrowser(archive);
    // Nothing could be browsed (each said why in a box): nothing is left to show.
    if (launch.BrowsesOnly() && form.Browsers().empty() && !form.Visible()) form.Close();
    return;
  }
  if (!launch.RunsABatch()) return;
  if (launch.extractTo) {
    form.ExtractFilesTo(launch.archives);
  } else {
    form.ExtractFiles(launch.archives);
  }
}

namespace {
constexpr int kLookEveryMs = 250;
}  // namespace

TurnWait::TurnWait(TTamwickMainForm& form, Launch launch)
    : form_(form), launch_(std::move(launch)), turn_(BatchTurn::Try()) {
  timer_.OnTimer = [this](TObject*) { Look(); };
  if (!turn_) {
    form_.Memo1->Lines().Clear();
    form_.Memo1->Lines().Add(Tr(kWaitingForTurn));
  }
  timer_.Start(turn_ ? 0 : kLookEveryMs);
}

TurnWait::~TurnWait() {
  timer_.Stop();
}

void TurnWait::Look() {
  if (started_) return;
  if (!turn_) turn_ = BatchTurn::Try();
  // A batch the user started meanwhile from the window runs to its end first.
  if (!turn_ || form_.JobRunning()) {
    timer_.Start(kLookEveryMs);
    return;
  }
  started_ = true;
  Start(form_, launch_);
  turn_.reset();
}

}  // namespace tamwick

// tamwick-cli at an interactive terminal, as a person uses it: the overwrite question on the
// terminal with a name beyond ASCII shown whole, an answer typed there, and Ctrl+C at the
// question ending the run with status 130. Run as
//   tamwick-console-check [--await-raw] FOLDER PROGRAM [ARGUMENT...]
// where PROGRAM ARGUMENT... start tamwick-cli ("wine tamwick-cli.exe" for the Windows build,
// whose console Wine gives it on a terminal, with --await-raw). Exit status 0 when all holds; what
// went wrong on stderr otherwise.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;
using tamwick::testing::ArchivePlan;
using tamwick::testing::U16;

namespace {

const std::string kName = "données/名前.txt";

struct Session {
  pid_t pid = -1;
  int terminal = -1;
  std::string seen;  // everything the terminal showed so far
};

// Starts the program on a terminal of its own, wide enough that no line is wrapped, in `folder`.
Session Start(const std::string& folder, std::vector<std::string> command) {
  Session s;
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 400;
  s.pid = ::forkpty(&s.terminal, nullptr, nullptr, &size);
  if (s.pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(99);
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(98);
  }
  return s;
}

// Reads what the terminal shows for up to a minute (Wine starts slowly): until `text` shows
// after the first `from` bytes shown (true), or the program ends or the minute passes (false).
bool AwaitText(Session& s, const std::string& text, std::size_t from = 0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[1024];
  while (s.seen.find(text, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{s.terminal, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::read(s.terminal, buf, sizeof buf);
    if (n <= 0) return false;
    s.seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// The program's exit status, once it has ended by itself or been ended after a minute. What it
// left on the terminal is read as it goes; the end of the terminal is not awaited, since a
// process the program started (Wine's services) may hold it open.
int Finish(Session& s) {
  int status = 0;
  for (int i = 0; ::waitpid(s.pid, &status, WNOHANG) == 0; ++i) {
    if (i == 600) {
      ::kill(s.pid, SIGKILL);
      ::waitpid(s.pid, &status, 0);
      s.seen += "\n(still running after a minute)";
      break;
    }
    pollfd ready{s.terminal, POLLIN, 0};
    char buf[1024];
    if (::poll(&ready, 1, 100) > 0) {
      const ssize_t n = ::read(s.terminal, buf, sizeof buf);
      if (n > 0) s.seen.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(s.terminal);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Wine's console takes the terminal out of line mode only when the program reads from it; a
// key typed before that reaches it through the line discipline, Enter as a line feed that ends
// no line. With `awaitRaw`, typing waits (up to a minute) until the terminal is in raw mode.
void Type(Session& s, const std::string& keys, bool awaitRaw) {
  for (int i = 0; awaitRaw && i < 600; ++i) {
    termios mode{};
    if (::tcgetattr(s.terminal, &mode) == 0 && !(mode.c_lflag & ICANON)) break;
    ::usleep(100 * 1000);
  }
  (void)!::write(s.terminal, keys.data(), keys.size());
}

bool Check(bool ok, const char* what, const Session& s) {
  if (!ok) std::fprintf(stderr, "%s; the terminal showed:\n%s\n", what, s.seen.c_str());
  return ok;
}

// A file of the archive already there, so that extracting asks.
void Prepare(const std::string& folder) {
  fs::remove_all(fs::path(folder) / "Data");
  fs::create_directories(fs::path(folder) / "Data" / "données");
  tamwick::testing::WriteFile(folder + "/Data/" + kName, "old");
}

}  // namespace

int main(int argc, char** argv) {
  const bool awaitRaw = argc > 1 && std::string(argv[1]) == "--await-raw";
  if (awaitRaw) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--await-raw] FOLDER PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> command(argv + 2, argv + argc);
  // The program starts in FOLDER; a path to it given from here must still lead to it.
  if (command[0].find('/') != std::string::npos) command[0] = fs::absolute(command[0]).string();
  command.insert(command.end(), {"extract", "-v", "Data.rwd"});
  ArchivePlan layout;
  layout.entries = {{U16(kName), "new"}};
  tamwick::testing::WriteFile(folder + "/Data.rwd", tamwick::testing::BuildArchive(layout));

  bool ok = true;
  Prepare(folder);
  Session answered = Start(folder, command);
  ok = Check(AwaitText(answered, "名前.txt already exists. Replace it?"),
             "no question naming the file whole", answered) &&
       ok;
  ok = Check(answered.seen.find("Data.rwd  0%  0 B of 3 B") != std::string::npos,
             "no progress line for the one file", answered) &&
       ok;
  // A line longer than any answer is none, though it starts with "y": the question again.
  const std::size_t asked = answered.seen.size();
  Type(answered, std::string(300, 'y') + "\r", awaitRaw);
  ok = Check(AwaitText(answered, "Replace it?", asked), "an overlong line was taken for an answer",
             answered) &&
       ok;
  Type(answered, "y\r", awaitRaw);
  // The file's path below the target, in the system's separators.
  ok = Check(AwaitText(answered, "Done extracting files") &&
                 (answered.seen.find("replacing: données/名前.txt") != std::string::npos ||
                  answered.seen.find("replacing: données\\名前.txt") != std::string::npos),
             "no line for the replaced file", answered) &&
       ok;
  ok = Check(Finish(answered) == 0, "the answered run did not succeed", answered) && ok;
  ok = Check(tamwick::testing::ReadFile(folder + "/Data/" + kName) == "new",
             "the file was not replaced", answered) &&
       ok;

  Prepare(folder);
  Session interrupted = Start(folder, command);
  ok = Check(AwaitText(interrupted, "Replace it?"), "no question", interrupted) && ok;
  Type(interrupted, "\x03", awaitRaw);
  const int status = Finish(interrupted);
  ok = Check(status == 130, ("Ctrl+C ended the run with " + std::to_string(status)).c_str(),
             interrupted) &&
       ok;
  ok = Check(tamwick::testing::ReadFile(folder + "/Data/" + kName) == "old",
             "the file was replaced after Ctrl+C", interrupted) &&
       ok;
  return ok ? 0 : 1;
}

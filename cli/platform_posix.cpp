#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <iterator>

#include "cli/platform.h"
#include "sysutils/file_handle.h"

namespace tamwick::cli {
namespace {

// The signal that asked the extraction to end, or 0.
volatile sig_atomic_t gSignal = 0;
extern "C" void OnSignal(int signal) {
  gSignal = signal;
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
// What each of them did before CatchEndRequests, while it is in force.
struct sigaction gBefore[std::size(kEndSignals)];
bool gCatching = false;

class Tty : public Terminal {
 public:
  explicit Tty(FileHandle fd) : fd_(std::move(fd)) {}

  void Write(std::string_view text) override {
    (void)!::write(fd_.get(), text.data(), text.size());
  }

  bool ReadLine(std::string& line) override {
    line.clear();
    char c;
    for (;;) {
      if (!AwaitInput()) return false;
      const ssize_t n = ::read(fd_.get(), &c, 1);
      if (n <= 0) return false;  // end of input, or a signal
      if (c == '\n') return true;
      if (line.size() <= kLongestAnswer) line.push_back(c);
    }
  }

 private:
  // A signal that comes just before a read would leave the read waiting for a key; waiting in
  // short steps, the question ends within a fifth of a second of any request to end.
  bool AwaitInput() {
    pollfd ready{fd_.get(), POLLIN, 0};
    while (gSignal == 0) {
      const int n = ::poll(&ready, 1, 200);
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
    return false;
  }

  FileHandle fd_;
};

}  // namespace

std::vector<std::string> StartProcess(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file-size limit makes the write fail (and be reported) instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

// Ctrl+C, the end of the terminal session and a polite kill all end the extraction after the
// file in hand is cleaned up, rather than in the middle of it. A signal that whatever started
// the program ignores (nohup, a background job of a shell without job control) stays ignored;
// one it left blocked is let through, or a request to end would never arrive.
void CatchEndRequests() {
  if (gCatching) return;
  gCatching = true;
  sigset_t ends;
  sigemptyset(&ends);
  for (int signal : kEndSignals) sigaddset(&ends, signal);
  // Held back while the handlers go in: one that comes meanwhile is taken in when they are there.
  sigprocmask(SIG_BLOCK, &ends, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], nullptr, &gBefore[i]);
    if (gBefore[i].sa_handler != SIG_IGN) sigaction(kEndSignals[i], &sa, nullptr);
  }
  sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}

void StopCatchingEndRequests() {
  if (!gCatching) return;
  gCatching = false;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &gBefore[i], nullptr);
  }
  if (gSignal != 0) std::raise(gSignal);
}

int EndRequest() {
  return gSignal;
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream));
}

std::unique_ptr<Terminal> OpenTerminal() {
  if (!isatty(STDIN_FILENO)) return nullptr;
  FileHandle fd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return nullptr;
  return std::make_unique<Tty>(std::move(fd));
}

void SetBinary(std::FILE*) {}

int WriteRaw(std::FILE* stream, const char* data, std::size_t size) {
  const int fd = fileno(stream);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool NothingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

void Print(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

void PrintText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::vector<std::string> FilesNamedBy(const std::string& argument) {
  return {argument};
}

bool ConsoleIsItsOwn() {
  return false;
}

void AwaitKey() {}

}  // namespace tamwick::cli

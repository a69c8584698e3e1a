// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/platform.h"
#include "sysutils/wide_text.h"

namespace tamwick::cli {
namespace {

volatile LONG gRequest = 0;
bool gCatching = false;  // OnConsoleEvent is in the console's list
// The console input the overwrite question is waiting on, or null.
PVOID volatile gAsking = nullptr;

// Ends a wait for an answer with an Enter of our own: not every console ends a read at Ctrl+C
// (Wine's does not), and the question must not outlast the request to end.
void WakeQuestion() {
  const HANDLE input = gAsking;
  if (input == nullptr) return;
  INPUT_RECORD enter{};
  enter.EventType = KEY_EVENT;
  enter.Event.KeyEvent.bKeyDown = TRUE;
  enter.Event.KeyEvent.wRepeatCount = 1;
  enter.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
  enter.Event.KeyEvent.uChar.UnicodeChar = L'\r';
  DWORD written = 0;
  ::WriteConsoleInputW(input, &enter, 1, &written);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // Told as SIGINT, so that the exit status is 130 as on POSIX.
      ::InterlockedExchange(&gRequest, SIGINT);
      WakeQuestion();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process as soon as this returns; waiting here gives the extraction
      // the few seconds it is granted to clean up the file in hand and exit by itself.
      ::InterlockedExchange(&gRequest, SIGTERM);
      WakeQuestion();
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// The console outlives the program, and the shell in it expects its own code page back.
UINT gOutputCodePage = 0;
void RestoreConsole() {
  ::SetConsoleOutputCP(gOutputCodePage);
}

// The consoles of standard output and standard error, when they are one.
HANDLE gConsoles[2] = {nullptr, nullptr};

// Notes which standard streams are a console, which Print writes in UTF-16, and sets UTF-8 as
// the console's code page for what reaches it as bytes all the same (cat, another library).
void ReadyConsole() {
  const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 2; ++i) {
    const HANDLE h = ::GetStdHandle(streams[i]);
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode)) {
      gConsoles[i] = h;
    }
  }
  gOutputCodePage = ::GetConsoleOutputCP();
  if (gOutputCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
}

// The console that `stream` writes to, or null.
HANDLE ConsoleOf(std::FILE* stream) {
  if (stream == stdout) return gConsoles[0];
  if (stream == stderr) return gConsoles[1];
  return nullptr;
}

// Ctrl+C ends a console read before the handler, on a thread of its own, has recorded it.
void AwaitEndRequest() {
  for (int i = 0; i < 50 && gRequest == 0; ++i) ::Sleep(10);
}

// One character typed at the console; false when the read ended without one.
bool ReadTyped(HANDLE input, wchar_t& c) {
  DWORD got = 0;
  // Announced before the request is looked at: a request that comes later finds the read to wake.
  ::InterlockedExchangePointer(&gAsking, input);
  const bool read = gRequest == 0 && ::ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1;
  ::InterlockedExchangePointer(&gAsking, nullptr);
  if (!read) AwaitEndRequest();  // a read cut short is most likely Ctrl+C
  if (gRequest == 0) return read;
  ::FlushConsoleInputBuffer(input);  // the Enter WakeQuestion typed goes unread
  return false;
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode);
}

class Console : public Terminal {
 public:
  Console(HANDLE in, HANDLE out) : in_(in), out_(out) {}
  ~Console() override {
    ::CloseHandle(in_);
    ::CloseHandle(out_);
  }

  void Write(std::string_view text) override {
    const std::wstring wide = WideFromUtf8(text);
    DWORD wrote = 0;
    ::WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
  }

  bool ReadLine(std::string& line) override {
    std::wstring wide;
    wchar_t c;
    for (;;) {
      if (!ReadTyped(in_, c)) return false;
      if (c == L'\n') break;
      // UTF-16 units, each at least one byte of UTF-8: a line over the bound stays over it.
      if (c != L'\r' && wide.size() <= kLongestAnswer) wide.push_back(c);
    }
    line = Utf8FromWide(wide);
    return true;
  }

 private:
  HANDLE in_;
  HANDLE out_;
};

}  // namespace

std::vector<std::string> StartProcess(int, char**) {
  ReadyConsole();
  // The narrow arguments would have gone through the ANSI code page; the wide ones are exact.
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

void CatchEndRequests() {
  if (gCatching) return;
  gCatching = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// As the system's own handler would have ended it, but with the console's code page given back.
void StopCatchingEndRequests() {
  if (!gCatching) return;
  gCatching = !::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  if (gRequest != 0) std::exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

int EndRequest() {
  return static_cast<int>(gRequest);
}

// A handle to the NUL device counts as a terminal for isatty(); only a console is one here.
bool IsTerminal(std::FILE* stream) {
  return IsConsole(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

std::unique_ptr<Terminal> OpenTerminal() {
  if (!IsConsole(::GetStdHandle(STD_INPUT_HANDLE))) return nullptr;
  HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    return nullptr;
  }
  return std::make_unique<Console>(in, out);
}

void SetBinary(std::FILE* stream) {
  _setmode(_fileno(stream), _O_BINARY);
}

int WriteRaw(std::FILE* stream, const char* data, std::size_t size) {
  const int fd = _fileno(stream);
  while (size > 0) {
    const int n = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// "maps/one.map" without a folder maps is missing too, with a reason of its own.
bool NothingAt(const std::string& path) {
  if (::GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void Print(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (ConsoleOf(stream) == nullptr) {
    std::vfprintf(stream, format, args);
  } else {
    va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    PrintText(stream, text);
  }
  va_end(args);
}

void PrintText(std::FILE* stream, std::string_view text) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);  // what went out through the stream before comes first
  const std::wstring wide = WideFromUtf8(text);
  DWORD wrote = 0;
  ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
}

std::vector<std::string> FilesNamedBy(const std::string& argument) {
  const std::wstring wide = WideFromUtf8(argument);
  if (wide.find_first_of(L"*?") == std::wstring::npos ||
      ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return {argument};
  }
  // The folder part as given, so that the names read as the user wrote the pattern.
  const std::size_t folderEnd = argument.find_last_of("\\/:");
  const std::string folder =
      folderEnd == std::string::npos ? "" : argument.substr(0, folderEnd + 1);
  std::vector<std::string> files;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      files.push_back(folder + Utf8FromWide(found.cFileName));
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

// A console that a shell shares lists the shell's process too.
bool ConsoleIsItsOwn() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

void AwaitKey() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  ::FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD got = 0;
  while (::ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace tamwick::cli

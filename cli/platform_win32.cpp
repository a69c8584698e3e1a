// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <csignal>

#include "cli/platform.h"
#include "sysutils/wide_text.h"

namespace tamwick::cli {
namespace {

volatile LONG gRequest = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      // Told as SIGINT, so that the exit status is 130 as on POSIX.
      ::InterlockedExchange(&gRequest, SIGINT);
      return TRUE;
    default:
      return FALSE;
  }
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
      DWORD got = 0;
      if (!::ReadConsoleW(in_, &c, 1, &got, nullptr) || got == 0 || gRequest != 0) return false;
      if (c == L'\n') break;
      if (c != L'\r') wide.push_back(c);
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
  ::SetConsoleOutputCP(CP_UTF8);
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
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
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
  HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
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

}  // namespace tamwick::cli

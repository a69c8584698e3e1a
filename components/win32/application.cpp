#include "components/win32/native.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "components/application.h"

namespace tamwick::win32 {
namespace {

HICON icon = nullptr;

// The first icon among the program's resources, whatever its name.
BOOL CALLBACK TakeFirstIcon(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<HICON*>(found) =
      static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  return FALSE;
}

class App : public native::Application {
 public:
  explicit App(TApplication& application) : application_(application) {}
  ~App() override {
    if (postWindow_ != nullptr) DestroyWindow(postWindow_);
  }

  // Prepares COM (for the folder dialog) and the common controls. The arguments come from the
  // UTF-16 command line, not from `argv`, so that every name arrives whole as UTF-8.
  void Initialize(int* argc, char**, std::vector<std::string>& arguments) override {
    // The folder dialog is a COM object; the first initialisation on this thread counts.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HICON found = nullptr;
    EnumResourceNamesW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
                       TakeFirstIcon, reinterpret_cast<LONG_PTR>(&found));
    icon = found;
    RegisterClasses();
    if (postWindow_ == nullptr)
      postWindow_ = CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    if (argc == nullptr) return;
    arguments.clear();
    int count = 0;
    if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
      for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(words[i]));
      LocalFree(words);
    }
  }

  // The icon was found by Initialize; the forms' window class carries it.
  void SetIdentity(const std::string&, const std::string&) override {}

  void Post(std::function<void()> handler) override {
    auto held = std::make_unique<std::function<void()>>(std::move(handler));
    if (PostMessageW(postWindow_, WM_APP, 0, reinterpret_cast<LPARAM>(held.get()))) held.release();
  }

  bool OpenInFileManager(const std::string& folder) override {
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", WideFromUtf8(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }

  // Without the system's own error box: what went wrong goes to the program's status line.
  bool OpenDocument(const std::string& file, std::string& problem) override {
    const std::wstring path = WideFromUtf8(file);
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = L"open";
    run.lpFile = path.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&run)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_NO_ASSOCIATION) {
      problem = "no program is set to open this type";
    } else {
      wchar_t text[512] = {};
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, 511, nullptr);
      problem = Utf8FromWide(text);
      while (!problem.empty() && (problem.back() == '\n' || problem.back() == '\r' ||
                                  problem.back() == '.' || problem.back() == ' '))
        problem.pop_back();
      if (problem.empty()) problem = "Windows error " + std::to_string(error);
    }
    return false;
  }

  bool OpenWith(const std::string& file, std::string& problem) override {
    const std::wstring path = WideFromUtf8(file);
    OPENASINFO info{};
    info.pcszFile = path.c_str();
    info.oaifInFlags = OAIF_ALLOW_REGISTRATION | OAIF_EXEC;
    const HRESULT result = SHOpenWithDialog(GetActiveWindow(), &info);
    if (SUCCEEDED(result) || result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return true;
    // Older shells have only the Run-DLL entry of the same chooser.
    const std::wstring arguments = L"shell32.dll,OpenAs_RunDLL " + path;
    const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", L"rundll32.exe", arguments.c_str(), nullptr, SW_SHOWNORMAL));
    if (started > 32) return true;
    problem = "the system's chooser of programs could not be started";
    return false;
  }

  void SetClipboardText(const std::string& text) override {
    const std::wstring wide = WideFromUtf8(text);
    if (!OpenClipboard(postWindow_)) return;
    EmptyClipboard();
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
      GlobalUnlock(memory);
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
  }

  std::string ClipboardText() const override {
    if (!OpenClipboard(postWindow_)) return {};
    std::string text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(memory))) {
        text = Utf8FromWide(wide);
        GlobalUnlock(memory);
      }
    }
    CloseClipboard();
    return text;
  }

  void Adopt(TForm& form) override {
    if (icon == nullptr) return;
    SendMessageW(HandleOf(form), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(HandleOf(form), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }

  void RunLoop() override {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  }

  void ProcessMessages() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        QuitReceived();
        break;
      }
      Dispatch(msg);
    }
  }

  // The loop ends by a quit message, sent once.
  void EndLoop() override {
    if (quitPosted_) return;
    quitPosted_ = true;
    PostQuitMessage(0);
  }

  void QuitReceived() {
    quitPosted_ = false;
    application_.QuitRequested();
    if (!application_.InEventHandler()) EndLoop();
  }

  // Every other window of the program is disabled while the box is up.
  void MessageBox(const std::string& text, const std::string& caption, int flags) override {
    HWND owner = GetActiveWindow();
    const TForm* main = application_.MainForm();
    if (owner == nullptr && main != nullptr && main->Visible()) owner = HandleOf(*main);
    DisableOthers others(nullptr);
    MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
                UINT(flags) | MB_SETFOREGROUND);
  }

 private:
  TApplication& application_;
  bool quitPosted_ = false;
  HWND postWindow_ = nullptr;  // receives Post's handlers
};

}  // namespace

HICON ProgramIcon() {
  return icon;
}

void QuitReceived() {
  if (Application != nullptr) static_cast<App&>(Application->Native()).QuitReceived();
}

}  // namespace tamwick::win32

namespace tamwick {

std::unique_ptr<native::Application> native::MakeApplication(TApplication& application) {
  return std::make_unique<win32::App>(application);
}

const char* const kWindowSystemOptionsHelp = "";

int WindowSystemOptionValues(std::string_view) {
  return -1;
}

// A GUI program has no console of its own. Its standard stream leads somewhere when it was
// redirected to a file or pipe; else the console of the program that started it, if any, takes
// the text; else a box shows it.
void ShowOutsideWindows(const std::string& text, bool error) {
  const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  HANDLE stream = GetStdHandle(which);
  DWORD written = 0;
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE &&
      GetFileType(stream) != FILE_TYPE_UNKNOWN &&
      WriteFile(stream, text.data(), DWORD(text.size()), &written, nullptr))
    return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      const std::wstring wide = WideFromUtf8(text);
      WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr);
      CloseHandle(console);
      FreeConsole();
      return;
    }
    FreeConsole();
  }
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"Tamwick",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace tamwick

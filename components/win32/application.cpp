#include "components/win32/native.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "components/application.h"
#include "components/handler_failure.h"

namespace tamwick {

using namespace win32;

TApplication* Application = nullptr;

namespace {

// The first icon among the program's resources, whatever its name.
BOOL CALLBACK TakeFirstIcon(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<HICON*>(found) =
      static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  return FALSE;
}

}  // namespace

TApplication::TApplication() {
  Application = this;
}

TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
  if (postWindow_ != nullptr) DestroyWindow(postWindow_);
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // The folder dialog is a COM object; the first initialisation on this thread counts.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HICON icon = nullptr;
  EnumResourceNamesW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
                     TakeFirstIcon, reinterpret_cast<LONG_PTR>(&icon));
  icon_ = icon;
  RegisterClasses();
  if (postWindow_ == nullptr)
    postWindow_ = CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
}

void TApplication::Initialize(int&, char**) {
  Initialize();
  arguments_.clear();
  int count = 0;
  if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments_.push_back(Utf8FromWide(words[i]));
    LocalFree(words);
  }
}

void TApplication::SetIdentity(const std::string&, const std::string&) {
  // The icon was found by Initialize; the forms' window class carries it.
}

void TApplication::Post(std::function<void()> handler) {
  auto held = std::make_unique<std::function<void()>>(std::move(handler));
  if (PostMessageW(postWindow_, WM_APP, 0, reinterpret_cast<LPARAM>(held.get()))) held.release();
}

bool TApplication::OpenInFileManager(const std::string& folder) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", WideFromUtf8(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (mainForm_ == nullptr) mainForm_ = form.get();
  if (icon_ != nullptr) {
    SendMessageW(form->Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(form->Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (mainForm_ == nullptr || terminated_) return;
  mainForm_->Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  terminated_ = true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      QuitReceived();
      break;
    }
    Dispatch(msg);
  }
}

void TApplication::QuitReceived() {
  terminated_ = true;
  quitPosted_ = false;
  EndLoopWhenIdle();
}

void TApplication::Terminate() {
  terminated_ = true;
  EndLoopWhenIdle();
}

// The loop ends by a quit message, sent once no handler runs any more.
void TApplication::EndLoopWhenIdle() {
  if (InEventHandler() || quitPosted_) return;
  quitPosted_ = true;
  PostQuitMessage(0);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  HWND owner = GetActiveWindow();
  if (owner == nullptr && mainForm_ != nullptr && mainForm_->Visible()) owner = mainForm_->Handle();
  DisableOthers others(nullptr);
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
              UINT(flags) | MB_SETFOREGROUND);
  return IDOK;
}

void TApplication::ShowException(const std::string& message) {
  MessageBox(message, title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
  ++handlerDepth_;
  if (const std::optional<std::string> failure = HandlerFailure(handler)) ShowException(*failure);
  --handlerDepth_;
  // A close of the main form during the handler waited for it to return.
  if (terminated_ && handlerDepth_ == 0) EndLoopWhenIdle();
}

void HandleEvent(const std::function<void()>& handler) {
  if (Application != nullptr)
    Application->HandleEvent(handler);
  else
    handler();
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

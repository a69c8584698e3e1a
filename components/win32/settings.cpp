/*
 * Finds the folder the program runs from and the user's settings folder, and adds files to the
 * shell's recent documents, with paths in UTF-8 outside and wide text inside.
 */
#include <windows.h>

#include <shlobj.h>

#include <cwchar>
#include <string>

#include "components/native_hooks.h"
#include "sysutils/wide_text.h"

std::string tamwick::native::ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    // A result as long as the buffer means the path was cut off, so the buffer doubles, 260 to 520
    // and on, until the path fits.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return Utf8FromWide(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
}

// %APPDATA%\Tamwick: the roaming profile, as the user's other programs keep their settings.
std::string tamwick::native::UserSettingsFolder() {
  std::wstring folder;
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && *appData != 0) {
    folder = appData;
  } else if (PWSTR known = nullptr;
             SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) {
    // The shell allocated this string; it is copied before being freed.
    folder = known;
    CoTaskMemFree(known);
  }
  return Utf8FromWide(folder + L"\\Tamwick");
}

void tamwick::native::AddRecentDocument(const std::string& file) {
  const std::wstring path = WideFromUtf8(file);
  SHAddToRecentDocs(SHARD_PATHW, path.c_str());
}

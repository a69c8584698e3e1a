/*
 * Converts text between UTF-8 and UTF-16 by asking Windows for the length first and then filling a
 * string of that size. WideLongPath builds on this to give paths their long form.
 */
#include "sysutils/wide_text.h"

#include <windows.h>

#include <algorithm>

namespace tamwick {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  // With an explicit length no terminator is counted or written.
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::wstring WideLongPath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  // Windows does not translate '/' once the prefix is in front.
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (wide.starts_with(L"\\\\?\\")) return wide;
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size > 0) {
    std::wstring full(size, L'\0');
    const DWORD n = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // Success returns the length without the terminator, hence below `size`; otherwise the path
    // stays as given.
    if (n > 0 && n < size) {
      full.resize(n);
      wide = std::move(full);
    }
  }
  if (wide.starts_with(L"\\\\.\\")) return wide;  // a device path stays as it is
  // "\\server\share" becomes "\\?\UNC\server\share".
  if (wide.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

}  // namespace tamwick

// What the open and the save dialog (GetOpenFileNameW, GetSaveFileNameW) take alike: the filter
// and the name they start with.
#pragma once

#include <algorithm>
#include <string>

#include "sysutils/wide_text.h"

namespace tamwick::win32 {

// "caption|patterns|..." as the dialog takes it: the same parts, each ended by a zero, and one
// more zero at the end.
inline std::wstring FilterText(const std::string& filter) {
  std::wstring text = WideFromUtf8(filter);
  std::replace(text.begin(), text.end(), L'|', L'\0');
  text.push_back(L'\0');
  text.push_back(L'\0');
  return text;
}

// A full path in the name opens its folder with its name filled in: the folder, and a buffer of
// `chars` holding the name, which the dialog gives back filled with the answer.
struct StartingName {
  std::wstring folder;
  std::wstring buffer;
};

inline StartingName StartAt(const std::string& fileName, std::size_t chars) {
  StartingName start;
  std::wstring name = WideFromUtf8(fileName);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
    start.folder = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
  }
  start.buffer.assign(chars, L'\0');
  std::copy_n(name.begin(), std::min(name.size(), chars - 1), start.buffer.begin());
  return start;
}

}  // namespace tamwick::win32

/*
 * Shows the system's open-file dialog for one request and gives back the chosen paths in UTF-8
 * together with the filter choice. Run converts the request to wide text, lets the dialog write
 * into a buffer, and SplitSelection cuts that buffer into full paths. The dialog structure only
 * points at the strings and the buffer, so these locals have to outlive the modal call.
 */
#include "components/win32/native.h"

#include <commdlg.h>

#include <algorithm>

#include "components/open_dialog.h"
#include "components/win32/file_dialog_p.h"

namespace tamwick::win32 {
namespace {

// The buffer the dialog returns its selection in: room for many long names.
constexpr std::size_t kSelectionChars = 1 << 16;

// The selection as the dialog hands it over: one full path, or the folder followed by the
// names of the files in it, each ended by a zero.
std::vector<std::wstring> SplitSelection(const std::wstring& buffer) {
  std::vector<std::wstring> parts;
  std::size_t at = 0;
  // An empty part, that is two zeros in a row, ends the list.
  while (at < buffer.size() && buffer[at] != L'\0') {
    const std::size_t end = buffer.find(L'\0', at);
    parts.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  if (parts.size() <= 1) return parts;
  std::wstring folder = parts.front();
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  std::vector<std::wstring> files;
  for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
  return files;
}

DWORD FlagsFor(TOpenOptions options) {
  // OFN_EXPLORER makes a multiple selection come back separated by zeros, as SplitSelection
  // expects; the old style separates names by spaces.
  DWORD flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (options & ofReadOnly) flags |= OFN_READONLY;
  if (options & ofHideReadOnly) flags |= OFN_HIDEREADONLY;
  if (options & ofAllowMultiSelect) flags |= OFN_ALLOWMULTISELECT;
  if (options & ofPathMustExist) flags |= OFN_PATHMUSTEXIST;
  if (options & ofFileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (options & ofEnableSizing) flags |= OFN_ENABLESIZING;
  return flags;
}

class OpenDialog : public native::OpenDialog {
 public:
  std::optional<native::OpenAnswer> Run(TForm* owner, const native::OpenRequest& request) override {
    const std::wstring filter = FilterText(request.filter);
    const std::wstring defaultExt = WideFromUtf8(request.defaultExt);
    auto [folder, buffer] = StartAt(request.fileName, kSelectionChars);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner != nullptr ? HandleOf(*owner) : nullptr;
    dialog.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
    // The dialog counts filters from 1 and takes 0 for the custom filter, so 0 or a negative index
    // becomes 1.
    dialog.nFilterIndex = DWORD(std::max(request.filterIndex, 1));
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    dialog.Flags = FlagsFor(request.options);
    const FitSystemDialogs fitted;
    // Cancelling and a failed call both end here.
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;

    native::OpenAnswer answer{{}, int(dialog.nFilterIndex)};
    for (const std::wstring& file : SplitSelection(buffer))
      answer.files.push_back(Utf8FromWide(file));
    return answer;
  }
};

}  // namespace
}  // namespace tamwick::win32

std::unique_ptr<tamwick::native::OpenDialog> tamwick::native::MakeOpenDialog() {
  return std::make_unique<win32::OpenDialog>();
}

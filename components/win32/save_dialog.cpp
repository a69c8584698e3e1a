/*
 * Asks the user for a file name to save under, with the system's save dialog, and returns it in
 * UTF-8, or nothing when the dialog is cancelled or fails. Run turns the request into wide strings
 * that must live until the modal call returns, because the dialog structure keeps only pointers to
 * them.
 */
#include "components/win32/native.h"

#include <commdlg.h>

#include <algorithm>

#include "components/save_dialog.h"
#include "components/win32/file_dialog_p.h"

namespace tamwick::win32 {
namespace {

// Room for a long path.
constexpr std::size_t kNameChars = 1 << 15;

class SaveDialog : public native::SaveDialog {
 public:
  std::optional<std::string> Run(TForm* owner, const native::SaveFileRequest& request) override {
    const std::wstring filter = FilterText(request.filter);
    const std::wstring title = WideFromUtf8(request.title);
    const std::wstring defaultExt = WideFromUtf8(request.defaultExt);
    auto [folder, buffer] = StartAt(request.fileName, kNameChars);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner != nullptr ? HandleOf(*owner) : nullptr;
    dialog.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST |
                   OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // Spans the modal call: constructed before it, destroyed when Run returns.
    const FitSystemDialogs fitted;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    // The buffer stays at its full size, so the name is read as a C string, up to its first zero.
    return Utf8FromWide(buffer.c_str());
  }
};

}  // namespace
}  // namespace tamwick::win32

std::unique_ptr<tamwick::native::SaveDialog> tamwick::native::MakeSaveDialog() {
  return std::make_unique<win32::SaveDialog>();
}

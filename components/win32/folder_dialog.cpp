#include "components/win32/native.h"

#include <shobjidl.h>

#include "components/folder_dialog.h"

namespace tamwick::win32 {
namespace {

// Releases a COM interface when it goes.
template <class T>
struct Releasing {
  T* p = nullptr;
  ~Releasing() {
    if (p != nullptr) p->Release();
  }
};

// The system's folder picker: IFileOpenDialog with FOS_PICKFOLDERS.
class FolderDialog : public native::FolderDialog {
 public:
  std::optional<std::string> Run(TForm* owner, const std::string& title,
                                 const std::string& folder) override {
    Releasing<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p))))
      return std::nullopt;
    DWORD options = 0;
    dialog.p->GetOptions(&options);
    dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    if (!title.empty()) dialog.p->SetTitle(WideFromUtf8(title).c_str());
    if (!folder.empty()) {
      Releasing<IShellItem> start;
      if (SUCCEEDED(SHCreateItemFromParsingName(WideFromUtf8(folder).c_str(), nullptr,
                                                IID_PPV_ARGS(&start.p))))
        dialog.p->SetFolder(start.p);
    }
    {
      const FitSystemDialogs fitted;
      if (FAILED(dialog.p->Show(owner != nullptr ? HandleOf(*owner) : nullptr)))
        return std::nullopt;
    }
    Releasing<IShellItem> chosen;
    if (FAILED(dialog.p->GetResult(&chosen.p))) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(chosen.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
    std::wstring chosenPath(path);
    CoTaskMemFree(path);
    while (chosenPath.size() > 3 && (chosenPath.back() == L'\\' || chosenPath.back() == L'/'))
      chosenPath.pop_back();
    return Utf8FromWide(chosenPath);
  }
};

}  // namespace
}  // namespace tamwick::win32

std::unique_ptr<tamwick::native::FolderDialog> tamwick::native::MakeFolderDialog() {
  return std::make_unique<win32::FolderDialog>();
}

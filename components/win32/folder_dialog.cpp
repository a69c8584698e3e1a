#include "components/win32/native.h"

#include <shobjidl.h>

#include "components/folder_dialog.h"

namespace tamwick {

using namespace win32;

namespace {

// Releases a COM interface when it goes.
template <class T>
struct Releasing {
  T* p = nullptr;
  ~Releasing() {
    if (p != nullptr) p->Release();
  }
};

}  // namespace

bool TFolderDialog::Execute() {
  Releasing<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog.p))))
    return false;
  DWORD options = 0;
  dialog.p->GetOptions(&options);
  dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!title_.empty()) dialog.p->SetTitle(WideFromUtf8(title_).c_str());
  if (!folder_.empty()) {
    Releasing<IShellItem> start;
    if (SUCCEEDED(SHCreateItemFromParsingName(WideFromUtf8(folder_).c_str(), nullptr,
                                              IID_PPV_ARGS(&start.p))))
      dialog.p->SetFolder(start.p);
  }
  if (FAILED(dialog.p->Show(owner_ != nullptr ? owner_->Handle() : nullptr))) return false;
  Releasing<IShellItem> chosen;
  if (FAILED(dialog.p->GetResult(&chosen.p))) return false;
  PWSTR path = nullptr;
  if (FAILED(chosen.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) return false;
  std::wstring folder(path);
  CoTaskMemFree(path);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  folder_ = Utf8FromWide(folder);
  return true;
}

}  // namespace tamwick

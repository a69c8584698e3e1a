#include "components/win32/drop_target.h"

#include "components/win32/drag_source.h"

#include <shellapi.h>

#include <atomic>
#include <memory>
#include <utility>

namespace tamwick::win32 {
namespace {

constexpr wchar_t kTargetProperty[] = L"TamwickDropTarget";

std::vector<std::string> FilesOf(IDataObject* data) {
  std::vector<std::string> files;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data == nullptr || FAILED(data->GetData(&format, &medium))) return files;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal)); drop != nullptr) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      name.resize(DragQueryFileW(drop, i, name.data(), UINT(name.size())));
      files.push_back(Utf8FromWide(name));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return files;
}

std::string TagOf(IDataObject* data) {
  FORMATETC format{RowsFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data == nullptr || FAILED(data->GetData(&format, &medium))) return {};
  std::string tag;
  if (const auto* text = static_cast<const char*>(GlobalLock(medium.hGlobal)); text != nullptr) {
    tag.assign(text, strnlen(text, GlobalSize(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return tag;
}

bool Carries(IDataObject* data) {
  FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC rows{RowsFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data != nullptr &&
         (data->QueryGetData(&files) == S_OK || data->QueryGetData(&rows) == S_OK);
}

// Offers a copy of what it takes; the program's own lists offer nothing else.
class Target final : public IDropTarget {
 public:
  Target(HWND window, std::function<bool()> takes, DropTaking::Dropped dropped)
      : window_(window), takes_(std::move(takes)), dropped_(std::move(dropped)) {}

  // The window goes: nothing reaches it any more, whoever still holds the target.
  void Forget() {
    takes_ = nullptr;
    dropped_ = nullptr;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    taking_ = takes_ && takes_() && Carries(data);
    return Answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    return Answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    taking_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
    const bool taking = std::exchange(taking_, false) && takes_ && takes_();
    if (effect == nullptr) return E_INVALIDARG;
    *effect = taking && (*effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (*effect == DROPEFFECT_NONE || !dropped_) return S_OK;
    POINT client{at.x, at.y};
    ScreenToClient(window_, &client);
    // The drag's source waits inside DoDragDrop until this returns: what the drop causes (a
    // question, say) runs once it is over. The message holds the target, which may be forgotten
    // meanwhile.
    AddRef();
    auto held = std::make_unique<std::function<void()>>(
        [this, files = FilesOf(data), tag = TagOf(data), client] {
          if (dropped_) dropped_(files, tag, client);
          Release();
        });
    if (PostMessageW(Poster(), WM_APP, 0, reinterpret_cast<LPARAM>(held.get()))) {
      held.release();
    } else {
      Release();
    }
    return S_OK;
  }

 private:
  ~Target() = default;

  HRESULT Answer(DWORD* effect) const {
    if (effect == nullptr) return E_INVALIDARG;
    *effect = taking_ ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
  }

  static HWND Poster() {
    static const HWND window =
        (RegisterClasses(), CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, GetModuleHandleW(nullptr), nullptr));
    return window;
  }

  HWND window_;
  std::function<bool()> takes_;
  DropTaking::Dropped dropped_;
  bool taking_ = false;
  std::atomic<ULONG> references_{1};
};

}  // namespace

CLIPFORMAT RowsFormat() {
  static const CLIPFORMAT format = CLIPFORMAT(RegisterClipboardFormatW(L"Tamwick rows"));
  return format;
}

DropTaking::DropTaking(HWND window, std::function<bool()> takes, Dropped dropped)
    : window_(window) {
  if (window_ == nullptr || !OleReady()) return;
  auto* target = new Target(window_, std::move(takes), std::move(dropped));
  if (FAILED(RegisterDragDrop(window_, target))) {
    target->Release();
    return;
  }
  target_ = target;
  SetPropW(window_, kTargetProperty, target_);
}

DropTaking::~DropTaking() {
  if (target_ == nullptr) return;
  RemovePropW(window_, kTargetProperty);
  RevokeDragDrop(window_);
  static_cast<Target*>(target_)->Forget();
  target_->Release();
}

IDropTarget* DropTargetOf(HWND window) {
  return static_cast<IDropTarget*>(GetPropW(window, kTargetProperty));
}

}  // namespace tamwick::win32

/*
 * Lets the user drag files, a list's tag or both out of a window through OLE. DragFiles wraps them
 * in a data object, pairs it with a source object that follows the mouse button and Escape, and
 * hands both to DoDragDrop, which returns when the drag is over. Takers first ask which formats
 * are offered, then get a newly allocated memory block for each request. Both objects are counted
 * by the same base and delete themselves with their last reference.
 */
#include "components/win32/drag_source.h"

#include "components/win32/drop_target.h"
#include "components/win32/native.h"

#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace tamwick::win32 {
namespace {

// The COM reference count that every object here keeps; each ends with its last reference.
template <class Self, class Interface>
class Counted : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      // The pointer handed out is a reference of its own, which the caller has to release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object, and its counter with it, may be gone by the
    // return.
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

 protected:
  // Protected, so that outside code cannot delete an object and has to go through Release.
  virtual ~Counted() = default;

 private:
  // Starts at 1: whoever creates the object already holds a reference and must not add one for
  // itself.
  std::atomic<ULONG> references_{1};
};

// The DROPFILES block that a drop of files carries: the header, then the names in UTF-16, each
// ended by a zero, and one more zero.
HGLOBAL DropFilesOf(const std::wstring& names) {
  // The names come with their zeros included. For "C:\a" and "C:\b" that is 5 + 5 + 1 = 11
  // characters, so 22 bytes behind the 20 of the header.
  const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  // GHND fills the block with zeros, which leaves the header fields not set below at zero.
  HGLOBAL block = GlobalAlloc(GHND, bytes);
  if (block == nullptr) return nullptr;
  auto* header = static_cast<DROPFILES*>(GlobalLock(block));
  // The offset from the block's start to the first name, which follows the header directly.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(header + 1));
  GlobalUnlock(block);
  return block;
}

bool IsFormat(const FORMATETC* format, CLIPFORMAT kind) {
  // tymed is a set of bits: a taker that accepts several media still matches as long as global
  // memory is among them.
  return format != nullptr && format->cfFormat == kind && (format->tymed & TYMED_HGLOBAL) &&
         format->dwAspect == DVASPECT_CONTENT;
}

bool IsFileDrop(const FORMATETC* format) {
  return IsFormat(format, CF_HDROP);
}

HGLOBAL TextBlock(const std::string& text) {
  // The extra byte stays zero from the allocation and ends the text.
  HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
  if (block == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), static_cast<char*>(GlobalLock(block)));
  GlobalUnlock(block);
  return block;
}

// Offers the files as CF_HDROP in global memory, a fresh copy to each taker, and a list's tag
// in RowsFormat when there is one.
class FileData final : public Counted<FileData, IDataObject> {
 public:
  FileData(const std::vector<std::string>& files, const std::string& tag)
      : hasFiles_(!files.empty()), tag_(tag) {
    for (const std::string& file : files) names_ += WideFromUtf8(file) + L'\0';
    // The list is closed by an additional zero even when there are no files. So names_ is not
    // empty then either, and hasFiles_ has to tell whether files are offered.
    names_ += L'\0';
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (medium == nullptr) return E_POINTER;
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    // QueryGetData has let through only the two offered formats, so what is not a file drop here
    // is the tag.
    medium->hGlobal = IsFileDrop(format) ? DropFilesOf(names_) : TextBlock(tag_);
    // Null means that the taker frees the block itself, which is why each request gets its own
    // copy.
    medium->pUnkForRelease = nullptr;
    return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    // Each format is offered only if there is something in it: no files means no CF_HDROP, an
    // empty tag means no RowsFormat.
    return (hasFiles_ && IsFileDrop(format)) || (!tag_.empty() && IsFormat(format, RowsFormat()))
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // Must list the same formats under the same conditions as QueryGetData, or takers would be
    // promised data that GetData refuses.
    std::vector<FORMATETC> formats;
    if (hasFiles_) formats.push_back({CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    if (!tag_.empty())
      formats.push_back({RowsFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return SHCreateStdEnumFmtEtc(UINT(formats.size()), formats.data(), out);
  }
  // The data does not change after the constructor, so there is nothing to notify anyone about.
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::wstring names_;
  bool hasFiles_;
  std::string tag_;
};

// The drag goes on while the left button is held; Escape gives it up.
class Source final : public Counted<Source, IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Tested before the button, so Escape cancels even if the button is let go at the same moment.
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

// DoDragDrop and RegisterDragDrop need OLE on the calling thread, the window thread.
bool OleReady() {
  // Runs once and its result is kept, so the first call must come from the window thread: a later
  // call from another thread would not set up OLE there.
  static const bool ready = SUCCEEDED(OleInitialize(nullptr));
  return ready;
}

IDataObject* NewFileData(const std::vector<std::string>& files, const std::string& tag) {
  return new FileData(files, tag);
}

void DragFiles(const std::vector<std::string>& files, const std::string& tag) {
  // With neither files nor a tag there would be no format to offer, so no drag is started.
  if ((files.empty() && tag.empty()) || !OleReady()) return;
  IDataObject* data = new FileData(files, tag);
  IDropSource* source = new Source;
  DWORD effect = DROPEFFECT_NONE;
  // Blocks and runs its own message loop until the drop or the cancel. Only copying is allowed, so
  // the source has nothing to remove afterwards and the effect is not looked at.
  DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
  // Gives up the references held since creation. A taker that still keeps the data object holds
  // its own, and the object lives until that one is released.
  source->Release();
  data->Release();
}

}  // namespace tamwick::win32

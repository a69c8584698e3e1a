// What screen readers are told about a window whose system object says too little: the
// system's own object for the window (place, state, parent, navigation), with a kind's own
// answers laid over it by overriding.
#pragma once

#include "components/win32/native.h"

#include <oleacc.h>

#include <atomic>
#include <string>

namespace tamwick::win32 {

inline bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// A new string for a client; E_POINTER without a place for it.
HRESULT AccessibleText(const std::wstring& text, BSTR* out);
// A role for a client, as a VT_I4; E_POINTER without a place for it.
HRESULT AccessibleRole(LONG role, VARIANT* out);

// Clients may hold it after the window has gone: it asks the window each time.
class SystemAccessible : public IAccessible {
 public:
  SystemAccessible(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
  SystemAccessible(const SystemAccessible&) = delete;
  SystemAccessible& operator=(const SystemAccessible&) = delete;

  // The answer to WM_GETOBJECT for the client area: an object of kind T over the system's,
  // or 0 when the system has none.
  template <class T>
  static LRESULT Answer(HWND window, WPARAM flags) {
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                         reinterpret_cast<void**>(&standard))))
      return 0;
    auto* answer = new T(window, standard);
    const LRESULT result = LresultFromObject(IID_IAccessible, flags, answer);
    answer->Release();  // LresultFromObject holds what the client takes
    return result;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrong) override;
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** found) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 protected:
  virtual ~SystemAccessible();

  // The native control of the window while it lives, else null.
  template <class T>
  const T* Found() const {
    if (!IsWindow(window_)) return nullptr;
    return dynamic_cast<const T*>(
        reinterpret_cast<Native*>(GetWindowLongPtrW(window_, GWLP_USERDATA)));
  }

  HWND window_;
  IAccessible* standard_;  // one reference, ours

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace tamwick::win32

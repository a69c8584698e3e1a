/*
 * Two helpers fill in the results of accessibility calls, and SystemAccessible wraps another
 * accessible object, standard_, passing the calls below on to it and returning its HRESULT
 * unchanged. A subclass can therefore answer a few questions itself and leave the rest to
 * standard_. The wrapper has its own reference count and holds one reference to standard_, given
 * up when the wrapper is destroyed.
 */
#include "components/win32/accessible.h"

namespace tamwick::win32 {

// The caller owns the new string and frees it with SysFreeString. The copy ends at the first null
// character; an empty text still gives a non-null BSTR and so S_OK.
HRESULT AccessibleText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocString(text.c_str());
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT AccessibleRole(LONG role, VARIANT* out) {
  if (out == nullptr) return E_POINTER;
  // The old content is overwritten without VariantClear, so `out` must not hold anything that
  // needs freeing.
  out->vt = VT_I4;
  out->lVal = role;
  return S_OK;
}

SystemAccessible::~SystemAccessible() {
  // There is no null check: standard_ must be a valid object for the wrapper's whole life.
  standard_->Release();
}

HRESULT SystemAccessible::QueryInterface(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  // IAccessible derives from IDispatch, and that from IUnknown, so one pointer serves all three.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
    *out = static_cast<IAccessible*>(this);
    // This reference belongs to the caller, who must Release it.
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  // Other interfaces are refused without asking standard_, whose own pointer would lead the caller
  // past this wrapper.
  return E_NOINTERFACE;
}

ULONG SystemAccessible::Release() {
  // The count is kept in a local because the member is gone after `delete this`: going from 2 to 1
  // returns 1, going from 1 to 0 deletes and returns 0.
  const ULONG left = --references_;
  if (left == 0) delete this;  // a COM object ends with its last reference
  return left;
}

HRESULT SystemAccessible::GetTypeInfoCount(UINT* count) {
  return standard_->GetTypeInfoCount(count);
}
HRESULT SystemAccessible::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) {
  return standard_->GetTypeInfo(index, locale, info);
}
HRESULT SystemAccessible::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                        DISPID* ids) {
  return standard_->GetIDsOfNames(riid, names, count, locale, ids);
}
// The call runs on standard_ itself, so its own methods answer here, not a subclass's overrides.
HRESULT SystemAccessible::Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                 DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                 UINT* wrong) {
  return standard_->Invoke(id, riid, locale, flags, parameters, result, exception, wrong);
}
HRESULT SystemAccessible::get_accParent(IDispatch** parent) {
  return standard_->get_accParent(parent);
}
HRESULT SystemAccessible::get_accChildCount(LONG* count) {
  return standard_->get_accChildCount(count);
}
HRESULT SystemAccessible::get_accChild(VARIANT child, IDispatch** found) {
  return standard_->get_accChild(child, found);
}
// The string comes from standard_ uncopied, and the caller frees it.
HRESULT SystemAccessible::get_accName(VARIANT child, BSTR* name) {
  return standard_->get_accName(child, name);
}
HRESULT SystemAccessible::get_accValue(VARIANT child, BSTR* value) {
  return standard_->get_accValue(child, value);
}
HRESULT SystemAccessible::get_accDescription(VARIANT child, BSTR* text) {
  return standard_->get_accDescription(child, text);
}
HRESULT SystemAccessible::get_accRole(VARIANT child, VARIANT* role) {
  return standard_->get_accRole(child, role);
}
HRESULT SystemAccessible::get_accState(VARIANT child, VARIANT* state) {
  return standard_->get_accState(child, state);
}
HRESULT SystemAccessible::get_accHelp(VARIANT child, BSTR* text) {
  return standard_->get_accHelp(child, text);
}
HRESULT SystemAccessible::get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) {
  return standard_->get_accHelpTopic(file, child, topic);
}
HRESULT SystemAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* text) {
  return standard_->get_accKeyboardShortcut(child, text);
}
HRESULT SystemAccessible::get_accFocus(VARIANT* focus) {
  return standard_->get_accFocus(focus);
}
HRESULT SystemAccessible::get_accSelection(VARIANT* selection) {
  return standard_->get_accSelection(selection);
}
HRESULT SystemAccessible::get_accDefaultAction(VARIANT child, BSTR* text) {
  return standard_->get_accDefaultAction(child, text);
}
HRESULT SystemAccessible::accSelect(LONG flags, VARIANT child) {
  return standard_->accSelect(flags, child);
}
// `child` comes last here, after the four results, where getters such as get_accName take it
// first.
HRESULT SystemAccessible::accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                      VARIANT child) {
  return standard_->accLocation(left, top, width, height, child);
}
HRESULT SystemAccessible::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
  return standard_->accNavigate(direction, start, end);
}
// Child numbers pass through unchanged in both directions, so they mean the same here as in
// standard_.
HRESULT SystemAccessible::accHitTest(LONG left, LONG top, VARIANT* child) {
  return standard_->accHitTest(left, top, child);
}
HRESULT SystemAccessible::accDoDefaultAction(VARIANT child) {
  return standard_->accDoDefaultAction(child);
}

}  // namespace tamwick::win32

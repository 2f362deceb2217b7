/*
 * Serves a PostRecord to COM callers, either straight through the IAsyncCtl vtable or through
 * IDispatch, where type info read from the module maps names and ids to those same methods. Texts
 * pass through Narrow on the way in and Widen on the way out. The object's own IUnknown methods
 * forward to controlling_; Inner holds the count, and its last Release deletes the object. The
 * type info is loaded on first use, cached, and released by the destructor.
 */
#include "httppost/com_async_ctl.h"

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

namespace pellam {
namespace {

// A BSTR as 8-bit text, up to its first NUL; nullptr (an empty BSTR) is "".
std::optional<std::string> Narrow(BSTR value) {
  // Starting from an empty text means the result holds a value even for a null BSTR, so a put_
  // method cannot unset a field.
  std::string text;
  if (value != nullptr) {
    for (const OLECHAR* c = value; *c != 0; ++c) {
      // 0xE9 becomes the byte E9 and 0x20AC becomes "?"; a surrogate pair becomes two of them.
      text += *c <= 0xFF ? static_cast<char>(*c) : '?';
    }
  }
  return text;
}

// On success the caller owns the BSTR and frees it with SysFreeString. SysAllocStringLen adds the
// closing NUL itself, so the loop fills in only the text.
HRESULT Widen(const std::string& text, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (*value == nullptr) return E_OUTOFMEMORY;
  // The unsigned cast prevents sign extension: byte E9 must become 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < text.size(); ++i) (*value)[i] = static_cast<unsigned char>(text[i]);
  return S_OK;
}

}  // namespace

// The count starts at 0 and outer gets no reference. The class factory holds a temporary reference
// around its first QueryInterface, so a refused interface deletes the new object.
ComAsyncCtl::ComAsyncCtl(IUnknown* outer) : controlling_(outer != nullptr ? outer : &inner_) {
  ++LiveObjects();
}

ComAsyncCtl::~ComAsyncCtl() {
  if (type_info_ != nullptr) type_info_->Release();
  --LiveObjects();
}

// IDispatch is answered with the IAsyncCtl pointer, since the dual interface derives from it.
// IUnknown yields the inner unknown itself, so an outer object gets a pointer whose calls do not
// come back to it.
HRESULT STDMETHODCALLTYPE ComAsyncCtl::Inner::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown)) {
    *object = static_cast<IUnknown*>(this);
  } else if (IsEqualIID(iid, IID_IAsyncCtl) || IsEqualIID(iid, IID_IDispatch)) {
    *object = static_cast<IAsyncCtl*>(self_);
  } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
    *object = static_cast<ISupportErrorInfo*>(self_);
  } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
    *object = static_cast<IConnectionPointContainer*>(self_);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // A reference through an interface counts where that interface's AddRef counts.
  static_cast<IUnknown*>(*object)->AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ComAsyncCtl::Inner::Release() {
  ULONG left = --self_->refs_;
  if (left == 0) delete self_;
  return left;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::QueryInterface(REFIID iid, void** object) {
  return controlling_->QueryInterface(iid, object);
}
ULONG STDMETHODCALLTYPE ComAsyncCtl::AddRef() { return controlling_->AddRef(); }
ULONG STDMETHODCALLTYPE ComAsyncCtl::Release() { return controlling_->Release(); }

// The type library is the module's own resource, so dispatch works whether or not it is registered.
HRESULT ComAsyncCtl::TypeInfo(ITypeInfo** info) {
  if (type_info_ == nullptr) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(ModuleHandle(), path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut short and would not name this module.
    if (n == 0 || n == MAX_PATH) return TYPE_E_CANTLOADLIBRARY;
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library without registering it.
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(IID_IAsyncCtl, &type_info_);
    // The type info keeps its library alive, so this reference can go.
    lib->Release();
    if (FAILED(hr)) return hr;
  }
  *info = type_info_;
  // The pointer is lent without a new reference: GetTypeInfo adds one for its caller, while the
  // dispatch methods only use it during the call.
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  HRESULT hr = TypeInfo(info);
  if (SUCCEEDED(hr)) (*info)->AddRef();
  return hr;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                     DISPID* ids) {
  ITypeInfo* info = nullptr;
  HRESULT hr = TypeInfo(&info);
  return FAILED(hr) ? hr : DispGetIDsOfNames(info, names, count, ids);
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::Invoke(DISPID id, REFIID, LCID, WORD flags,
                                              DISPPARAMS* params, VARIANT* result,
                                              EXCEPINFO* exception, UINT* arg_error) {
  ITypeInfo* info = nullptr;
  HRESULT hr = TypeInfo(&info);
  if (FAILED(hr)) return hr;
  // DispInvoke calls through the vtable that the type info describes, so it must be given the
  // IAsyncCtl pointer and not that of another base.
  return DispInvoke(static_cast<IAsyncCtl*>(this), info, id, flags, params, result, exception,
                    arg_error);
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::get_Version(short* value) {
  if (value == nullptr) return E_POINTER;
  *value = kVersion;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::get_PostResult(BSTR* value) { return Widen("", value); }

HRESULT STDMETHODCALLTYPE ComAsyncCtl::put_ServerName(BSTR value) {
  record_.server = Narrow(value);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::put_PostPage(BSTR value) {
  record_.page = Narrow(value);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::put_PostData(BSTR value) {
  record_.data = Narrow(value);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::put_FileToSend(BSTR value) {
  record_.file = Narrow(value);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::put_Secure(short value) {
  record_.secure = value;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::PerformPost() {
  record_.Post(false);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::PerformFilePost() {
  record_.Post(true);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::get_ErrorMessage(BSTR* value) {
  return Widen(record_.error(), value);
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::CleanUp() {
  record_.CleanUp();
  return S_OK;
}

// The length is capped to fit a LONG: a reply of 3000000000 bytes is reported as 2147483647.
HRESULT STDMETHODCALLTYPE ComAsyncCtl::get_ResultLength(LONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<LONG>(std::min<int64_t>(record_.reply().length(), INT32_MAX));
  return S_OK;
}

// A short offset reaches 32767 at most; get_ResultData reads further.
HRESULT STDMETHODCALLTYPE ComAsyncCtl::get_ResultByte(short offset, short* value) {
  if (value == nullptr) return E_POINTER;
  *value = record_.reply().At(offset);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::get_ResultData(LONG offset, short* value) {
  if (value == nullptr) return E_POINTER;
  *value = record_.reply().At(offset);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_IAsyncCtl) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  // The output is nulled even though the call fails, so the caller is not left with a stray
  // pointer to release.
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ComAsyncCtl::FindConnectionPoint(REFIID, IConnectionPoint** point) {
  if (point != nullptr) *point = nullptr;
  return CONNECT_E_NOCONNECTION;
}

}  // namespace pellam

/*
 * Answers late-bound COM calls by translating them into member table calls on io_. GetIDsOfNames
 * turns a name into a dispatch id; Invoke converts the arguments, calls the member and converts
 * the results back. In the other direction, the callbacks set on io_ go out to the sinks through
 * events_. One reference count covers the object and its connection point, and the object deletes
 * itself when that count reaches zero.
 */
#include "windows/io_object.h"

#include <vector>

#include "brisken_typelib.h"
#include "core/automation/io_members.h"
#include "windows/com_server.h"
#include "windows/com_variant.h"

namespace brisken::windows {
namespace {

using automation::CallError;

HRESULT ResultOf(CallError error) {
  switch (error) {
    case CallError::kNone:
      return S_OK;
    case CallError::kTypeMismatch:
      return DISP_E_TYPEMISMATCH;
    case CallError::kOverflow:
      return DISP_E_OVERFLOW;
    case CallError::kUnknownName:
      return DISP_E_UNKNOWNNAME;
    case CallError::kMemberNotFound:
      return DISP_E_MEMBERNOTFOUND;
    case CallError::kBadParamCount:
      return DISP_E_BADPARAMCOUNT;
  }
  return E_FAIL;
}

// Invoke masks COM's flags with this directly, so the three constants must keep the bit values of
// DISPATCH_METHOD, DISPATCH_PROPERTYGET and DISPATCH_PROPERTYPUT.
constexpr unsigned kAllKinds =
    automation::kInvokeMethod | automation::kInvokeGet | automation::kInvokePut;

}  // namespace

IoObject::IoObject(ProcessState& state, ITypeLib* type_library)
    : type_library_(type_library), io_(state), events_(this, DIID___IO) {
  type_library_->AddRef();
  // The 1 here and the 2 in FireIOStatus are dispatch ids of the event interface and must match
  // the type library.
  io_.on_publish_info = [this] { events_.Fire(1, nullptr, 0); };
  io_.on_io_status = [this](const std::string& status, const std::string& message) {
    FireIOStatus(status, message);
  };
  ComServer::Get().ObjectCreated(this);
}

IoObject::~IoObject() {
  type_library_->Release();
  ComServer::Get().ObjectGone(this);
}

void IoObject::FireIOStatus(const std::string& status, const std::string& message) {
  // By reference, as the event interface declares them; arguments go last to first.
  BSTR texts[2] = {NewBstr(message), NewBstr(status)};
  VARIANT args[2];
  for (int i = 0; i < 2; ++i) {
    ::VariantInit(&args[i]);
    // A VT_BYREF variant does not own its text, so the BSTRs are freed from texts once Fire
    // returns; that also frees a replacement a sink stored there. The sinks share these two
    // variables, so a later sink sees what an earlier one changed.
    V_VT(&args[i]) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&args[i]) = &texts[i];
  }
  events_.Fire(2, args, 2);
  for (BSTR text : texts) ::SysFreeString(text);
}

HRESULT IoObject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // The three bases each carry an IUnknown, and COM identity needs one fixed pointer for it, so
  // IID_IUnknown must keep going through the IDispatch base.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IO) {
    *out = static_cast<IDispatch*>(this);
  } else if (iid == IID_IConnectionPointContainer) {
    *out = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) {
    *out = static_cast<IProvideClassInfo2*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG IoObject::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

ULONG IoObject::Release() {
  const LONG left = ::InterlockedDecrement(&references_);
  // left is a local copy, so returning it after the delete touches no member.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT IoObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT IoObject::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return type_library_->GetTypeInfoOfGuid(DIID__IO, out);
}

HRESULT IoObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  if (count == 0) return S_OK;
  CallError error = CallError::kNone;
  const automation::IOMember* member =
      automation::FindIOMember(NarrowText(names[0], ::lstrlenW(names[0])), kAllKinds, &error);
  ids[0] = member != nullptr ? member->dispatch_id : DISPID_UNKNOWN;
  // Members are called by position: no parameter has a name here.
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // When parameter names are asked for too, the answer is DISP_E_UNKNOWNNAME even though ids[0]
  // may hold a valid member id.
  return member != nullptr && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT IoObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO*, UINT* bad_argument) {
  if (params == nullptr) return E_POINTER;
  const unsigned kinds = flags & kAllKinds;
  const bool put = (kinds & automation::kInvokePut) != 0;
  // The one named argument allowed is the value a property put assigns.
  if (params->cNamedArgs > (put ? 1u : 0u) ||
      (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
    return DISP_E_NONAMEDARGS;
  CallError error = CallError::kNone;
  const automation::IOMember* member = automation::FindIOMember(id, kinds, &error);
  if (member == nullptr) return ResultOf(error);
  // DISPPARAMS holds the arguments last to first.
  const UINT count = params->cArgs;
  std::vector<automation::Variant> args(count);
  for (UINT i = 0; i < count; ++i) {
    // With three arguments, args[0] comes from rgvarg[2]. The value of a property put sits in
    // rgvarg[0] and so becomes the last element of args.
    error = FromVariant(params->rgvarg[count - 1 - i], &args[i]);
    if (error != CallError::kNone) {
      // Reported as an index into rgvarg, not into args.
      if (bad_argument != nullptr) *bad_argument = count - 1 - i;
      return ResultOf(error);
    }
  }
  const automation::CallOutcome outcome = automation::InvokeIO(io_, *member, args);
  if (!outcome.ok()) {
    // outcome.bad_argument counts from the first argument, and a negative value names none. Of
    // three arguments, 0 is reported as 2.
    if (bad_argument != nullptr && outcome.bad_argument >= 0)
      *bad_argument = count - 1 - static_cast<UINT>(outcome.bad_argument);
    return ResultOf(outcome.error);
  }
  // Reached only after the member succeeded, so a failed call writes nothing back to the caller's
  // variables.
  for (UINT i = 0; i < count && i < args.size(); ++i)
    WriteBack(args[i], &params->rgvarg[count - 1 - i]);
  if (result != nullptr) ToVariant(outcome.value, member->result, result);
  return S_OK;
}

HRESULT IoObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT IoObject::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != DIID___IO) return CONNECT_E_NOCONNECTION;
  *out = &events_;
  // This counts on the whole object, so a client that holds only the connection point still keeps
  // the object alive.
  events_.AddRef();
  return S_OK;
}

HRESULT IoObject::GetClassInfo(ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  // Describes the coclass, whereas GetTypeInfo describes its dispatch interface.
  return type_library_->GetTypeInfoOfGuid(CLSID_IO, out);
}

HRESULT IoObject::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DIID___IO;
  return S_OK;
}

}  // namespace brisken::windows

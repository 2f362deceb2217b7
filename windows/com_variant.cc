/*
 * Converts between COM's VARIANT and the program's own Variant, with text going through the ANSI
 * code page. FromVariant takes arguments in, ToVariant shapes a result to a declared kind, and
 * WriteBack stores a value through a by-reference argument. The last two share NaturalVariant,
 * which picks the VARIANT type from the value itself. Strings put into a VARIANT are newly
 * allocated, and whoever holds the VARIANT must free them.
 */
#include "windows/com_variant.h"

namespace brisken::windows {

using automation::CallError;
using automation::ValueKind;
using automation::Variant;

// The first call measures and the second converts. The length is passed explicitly, so embedded
// zero characters are kept and no terminator is counted.
std::string NarrowText(const wchar_t* text, size_t length) {
  if (text == nullptr || length == 0) return "";
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

// Empty text gives an allocated BSTR of length 0; nullptr means that the allocation failed.
BSTR NewBstr(const std::string& text) {
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR out = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out != nullptr)
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, n);
  return out;
}

// On an error *out keeps what it held before.
CallError FromVariant(const VARIANT& in, Variant* out) {
  VARIANT plain;
  ::VariantInit(&plain);
  // VariantCopyInd looks through a reference; a reference to a VARIANT may hold another.
  if (FAILED(::VariantCopyInd(&plain, const_cast<VARIANT*>(&in)))) return CallError::kTypeMismatch;
  // From here plain owns its copy, strings included, so every case breaks to the VariantClear
  // below instead of returning.
  CallError error = CallError::kNone;
  switch (V_VT(&plain)) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:  // an argument left out
      *out = Variant();
      break;
    case VT_BOOL:
      *out = Variant::Bool(V_BOOL(&plain) != VARIANT_FALSE);
      break;
    case VT_BSTR:
      *out = Variant::Text(NarrowText(V_BSTR(&plain), ::SysStringLen(V_BSTR(&plain))));
      break;
    case VT_DATE:
      *out = Variant::Date(V_DATE(&plain));
      break;
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
      // Currency and decimal values become doubles here, so digits beyond a double's precision are
      // rounded.
      if (SUCCEEDED(::VariantChangeType(&plain, &plain, 0, VT_R8)))
        *out = Variant::Double(V_R8(&plain));
      else
        error = CallError::kOverflow;
      break;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8:
      // Everything is widened to a signed 64-bit integer; a VT_UI8 of 2^63 or more does not fit
      // and gives kOverflow.
      if (SUCCEEDED(::VariantChangeType(&plain, &plain, 0, VT_I8)))
        *out = Variant::Int(V_I8(&plain));
      else
        error = CallError::kOverflow;
      break;
    default:
      error = CallError::kTypeMismatch;
  }
  ::VariantClear(&plain);
  return error;
}

namespace {

// Overwrites out without clearing it, so it must not own anything on entry.
void NaturalVariant(const Variant& value, VARIANT* out) {
  switch (value.type()) {
    case Variant::Type::kEmpty:
      V_VT(out) = VT_EMPTY;
      break;
    case Variant::Type::kBool:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = value.bool_value() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case Variant::Type::kInt:
      // 2147483647 stays a VT_I4, while 2147483648 becomes a VT_R8, which is exact up to 2^53.
      if (value.int_value() >= INT32_MIN && value.int_value() <= INT32_MAX) {
        V_VT(out) = VT_I4;
        V_I4(out) = static_cast<LONG>(value.int_value());
      } else {
        V_VT(out) = VT_R8;
        V_R8(out) = static_cast<double>(value.int_value());
      }
      break;
    case Variant::Type::kDouble:
      V_VT(out) = VT_R8;
      V_R8(out) = value.double_value();
      break;
    case Variant::Type::kText:
      V_VT(out) = VT_BSTR;
      V_BSTR(out) = NewBstr(value.text_value());
      break;
    case Variant::Type::kDate:
      V_VT(out) = VT_DATE;
      V_DATE(out) = value.double_value();
      break;
  }
}

}  // namespace

// VariantInit frees nothing, so out must not own a value yet. With kNone it stays VT_EMPTY.
void ToVariant(const Variant& value, ValueKind kind, VARIANT* out) {
  ::VariantInit(out);
  switch (kind) {
    case ValueKind::kNone:
      break;
    case ValueKind::kBool:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = value.bool_value() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case ValueKind::kInt16:
      V_VT(out) = VT_I2;
      V_I2(out) = static_cast<SHORT>(value.int_value());
      break;
    case ValueKind::kInt32:
      V_VT(out) = VT_I4;
      V_I4(out) = static_cast<LONG>(value.int_value());
      break;
    case ValueKind::kText:
      V_VT(out) = VT_BSTR;
      // ToText is asked whatever the value's type, unlike the kText case of NaturalVariant, which
      // takes stored text.
      V_BSTR(out) = NewBstr(value.ToText());
      break;
    case ValueKind::kVariant:
      NaturalVariant(value, out);
      break;
  }
}

// An argument passed by value has nowhere to store a result, which counts as success.
HRESULT WriteBack(const Variant& value, VARIANT* by_ref) {
  if (!(V_VT(by_ref) & VT_BYREF)) return S_OK;
  VARIANT fresh;
  NaturalVariant(value, &fresh);
  const VARTYPE target = V_VT(by_ref) & ~VT_BYREF;
  HRESULT hr = S_OK;
  // A reference to a VARIANT takes the natural type unconverted. Ownership moves with the plain
  // copy, so this branch returns without clearing fresh.
  if (target == VT_VARIANT) {
    ::VariantClear(V_VARIANTREF(by_ref));
    *V_VARIANTREF(by_ref) = fresh;  // the reference takes over what fresh holds
    return S_OK;
  }
  // Converted before the reference is touched, so a failure leaves the caller's value as it was.
  // The text "12" for a VT_I4 reference is stored as the number 12.
  hr = ::VariantChangeType(&fresh, &fresh, 0, target);
  if (SUCCEEDED(hr)) {
    switch (target) {
      case VT_BSTR:
        ::SysFreeString(*V_BSTRREF(by_ref));
        *V_BSTRREF(by_ref) = V_BSTR(&fresh);
        V_VT(&fresh) = VT_EMPTY;  // now owned through the reference
        break;
      case VT_BOOL:
        *V_BOOLREF(by_ref) = V_BOOL(&fresh);
        break;
      case VT_I2:
        *V_I2REF(by_ref) = V_I2(&fresh);
        break;
      case VT_I4:
        *V_I4REF(by_ref) = V_I4(&fresh);
        break;
      case VT_R8:
        *V_R8REF(by_ref) = V_R8(&fresh);
        break;
      case VT_DATE:
        *V_DATEREF(by_ref) = V_DATE(&fresh);
        break;
      // Reached when the conversion worked but the target has no case here, such as VT_R4 or
      // VT_UI1; nothing is stored.
      default:
        hr = DISP_E_TYPEMISMATCH;
    }
  }
  ::VariantClear(&fresh);
  return hr;
}

}  // namespace brisken::windows

// Automation VARIANTs as the member table's Variant, and back; texts cross in the ANSI code page,
// the program's own 8-bit Windows text.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <string>

#include "core/automation/io_members.h"
#include "core/automation/variant.h"

namespace brisken::windows {

std::string NarrowText(const wchar_t* text, size_t length);
// A new BSTR the caller frees.
BSTR NewBstr(const std::string& text);

// What a caller's VARIANT holds, looked through a reference; kTypeMismatch for what the program
// has no value for (objects, arrays).
automation::CallError FromVariant(const VARIANT& in, automation::Variant* out);
// A result in the VARIANT type of its kind (short, long, VARIANT_BOOL, BSTR), or as it is for
// kVariant; out must be empty or cleared.
void ToVariant(const automation::Variant& value, automation::ValueKind kind, VARIANT* out);
// Writes value back through a by-reference argument, converting to the referenced type.
HRESULT WriteBack(const automation::Variant& value, VARIANT* by_ref);

}  // namespace brisken::windows

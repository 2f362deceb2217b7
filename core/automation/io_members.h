// The member table of IO: every method and property of the automation interface with its dispatch
// id, argument kinds and result kind, and a call by name or id that converts VARIANT arguments the
// way automation dispatch does. Front ends (the browser bridge, a scripting console) dispatch
// through here instead of naming members one by one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/automation/io.h"
#include "core/automation/variant.h"

namespace brisken::automation {

// How a member is invoked; a bit set, as a dispatch caller may ask for a method or a property get
// in one call (a page's `io.Version` and `io.Init()` look alike to it).
enum InvokeKind : unsigned { kInvokeMethod = 1, kInvokeGet = 2, kInvokePut = 4 };

// What a parameter or result holds. A parameter of a fixed kind is converted from whatever VARIANT
// the caller passes; kVariant takes it as it is.
enum class ValueKind { kNone, kText, kVariant, kBool, kInt16, kInt32 };

struct CallOutcome {
  Variant value;  // the result, Empty for members without one
  CallError error = CallError::kNone;
  int bad_argument = -1;  // index of the argument whose conversion failed
  bool ok() const { return error == CallError::kNone; }
};

struct IOMember {
  using Thunk = CallOutcome (*)(IO& io, std::span<Variant> args);

  std::string_view name;
  InvokeKind kind;  // exactly one bit
  int32_t dispatch_id;
  std::vector<ValueKind> params;  // a put lists the assigned value last
  ValueKind result;
  Thunk call;  // receives the arguments already converted to their kinds
};

// Every member, in the order of the interface's slots.
std::span<const IOMember> IOMembers();

// The member of that name (without regard to case) that answers one of the kinds in `kinds`.
// error is kUnknownName when no member has the name, kMemberNotFound when none of that name
// answers those kinds.
const IOMember* FindIOMember(std::string_view name, unsigned kinds, CallError* error);
const IOMember* FindIOMember(int32_t dispatch_id, unsigned kinds, CallError* error);

// Calls a member. args are by reference, as in the interface: a member with output parameters
// (GetBasicEstimateInfo) writes them back. A wrong number of arguments fails with kBadParamCount,
// an argument that cannot take its parameter's kind with kTypeMismatch or kOverflow; nothing of
// the member runs then.
CallOutcome InvokeIO(IO& io, const IOMember& member, std::vector<Variant>& args);
CallOutcome InvokeIO(IO& io, std::string_view name, unsigned kinds, std::vector<Variant>& args);

// Converts a caller's VARIANT to a parameter kind by the automation rules.
CallError ConvertArgument(const Variant& in, ValueKind kind, Variant* out);

}  // namespace brisken::automation

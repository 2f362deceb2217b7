/*
 * Maps the names and dispatch ids a page uses to calls on IO. FindIOMember picks a table row by
 * name or id together with the kind of access wanted, and InvokeIO then checks the argument count,
 * converts the arguments, runs the row's function and hands VARIANT parameters back. Because
 * conversion comes first, the row functions read their arguments by index without checking count
 * or type. A row's parameter list and its function therefore have to be changed together.
 */
#include "core/automation/io_members.h"

#include <type_traits>

#include "platform/fs.h"

namespace brisken::automation {
namespace {

using K = ValueKind;
using Args = std::span<Variant>;

CallOutcome Done(Variant value = {}) { return {std::move(value)}; }
CallOutcome Text(std::string text) { return Done(Variant::Text(std::move(text))); }
CallOutcome Bool(bool b) { return Done(Variant::Bool(b)); }
CallOutcome Int(int64_t i) { return Done(Variant::Int(i)); }

// Turns a typed result into an outcome. The branch is chosen at compile time: a Variant passes
// through, a bool is wrapped, and any other type must be usable as text. This covers the string
// results of TheNameOf.
template <typename T>
CallOutcome From(const CallResult<T>& r) {
  CallOutcome out;
  out.error = r.error;
  // A failed call hands on its error alone; the value is left at its default.
  if (!r.ok()) return out;
  if constexpr (std::is_same_v<T, Variant>) {
    out.value = r.value;
  } else if constexpr (std::is_same_v<T, bool>) {
    out.value = Variant::Bool(r.value);
  } else {
    out.value = Variant::Text(r.value);
  }
  return out;
}

// A property put has no result, so there is just an error to carry.
CallOutcome FromListCall(CallError error) {
  CallOutcome out;
  out.error = error;
  return out;
}

// This and the two readers below rely on ConvertArgument having brought the argument to the
// declared kind. The reference points into the argument, so it must not be kept beyond the call.
const std::string& S(const Variant& v) { return v.text_value(); }
// The cast loses nothing for a kInt16 parameter, whose value has already passed through ToInt16.
int16_t I16(const Variant& v) { return static_cast<int16_t>(v.int_value()); }
int32_t I32(const Variant& v) { return static_cast<int32_t>(v.int_value()); }

CallOutcome GetBasicEstimateInfo(IO& io, Args a) {
  EstimateFields info = io.GetBasicEstimateInfo(a[0]);
  // Elements 1 to 7 are output parameters. They reach the caller because the row declares them
  // kVariant and InvokeIO copies such parameters back, so changing their kind would lose the
  // results. After a failed read the page finds "<error>" in five of them.
  a[1] = Variant::Text(info.vehicle);
  a[2] = Variant::Text(info.claim_number);
  a[3] = Variant::Text(info.policy_number);
  a[4] = Variant::Text(info.insured);
  a[5] = Variant::Text(info.estimate_id);
  a[6] = Variant::Text(info.supplement_number);
  a[7] = Variant::Text(info.owner);
  return Done();
}

const std::vector<IOMember>& Table() {
  // Built on first use and not changed afterwards, which keeps the row pointers returned by Find
  // valid for the rest of the run.
  static const std::vector<IOMember> table = {
      {"Init",
       kInvokeMethod,
       0x60030017,
       {},
       K::kNone,
       [](IO& io, Args) {
         io.Init();
         return Done();
       }},
      {"EstimateField",
       kInvokeGet,
       0x68030014,
       {},
       K::kVariant,
       [](IO& io, Args) { return Done(io.EstimateField()); }},
      {"CommandStatus",
       kInvokeGet,
       0x68030013,
       {},
       K::kText,
       [](IO& io, Args) { return Text(io.CommandStatus()); }},
      {"TheCountOf",
       kInvokeGet,
       0x68030012,
       {K::kText},
       K::kInt16,
       [](IO& io, Args a) { return Int(io.TheCountOf(S(a[0]))); }},
      {"TheNameOf",
       kInvokeGet,
       0x68030011,
       {K::kText, K::kVariant},
       K::kText,
       [](IO& io, Args a) { return From(io.TheNameOf(S(a[0]), a[1])); }},
      {"TheCaptionOf",
       kInvokeGet,
       0x68030010,
       {K::kText, K::kVariant},
       K::kVariant,
       [](IO& io, Args a) { return From(io.TheCaptionOf(S(a[0]), a[1])); }},
      {"TheCaptionOf",
       kInvokePut,
       0x68030010,
       {K::kText, K::kVariant, K::kVariant},
       K::kNone,
       [](IO& io, Args a) { return FromListCall(io.SetTheCaptionOf(S(a[0]), a[1], a[2])); }},
      {"Secure",
       kInvokePut,
       0x6803000f,
       {K::kVariant},
       K::kNone,
       [](IO& io, Args a) {
         // The parameter is declared kVariant so that SetSecure still sees the original type; it
         // treats a boolean and a number differently.
         io.SetSecure(a[0]);
         return Done();
       }},
      {"ChunkFiles",
       kInvokePut,
       0x6803000e,
       {K::kVariant},
       K::kNone,
       [](IO& io, Args a) {
         io.SetChunkFiles(a[0]);
         return Done();
       }},
      {"ScaleFactor",
       kInvokeGet,
       0x6803000d,
       {},
       K::kVariant,
       [](IO& io, Args) { return Done(io.ScaleFactor()); }},
      {"ScaleFactor",
       kInvokePut,
       0x6803000d,
       {K::kVariant},
       K::kNone,
       [](IO& io, Args a) {
         // Reading and writing this property are two rows with the same name and dispatch id, so
         // the access kind has to tell them apart.
         io.SetScaleFactor(a[0]);
         return Done();
       }},
      {"ZAP",
       kInvokeMethod,
       0x60030018,
       {K::kText},
       K::kNone,
       [](IO& io, Args a) {
         io.ZAP(S(a[0]));
         return Done();
       }},
      {"SelectPhotos",
       kInvokeMethod,
       0x60030019,
       {},
       K::kText,
       [](IO& io, Args) { return Text(io.SelectPhotos()); }},
      {"SelectPhotoByVIN",
       kInvokeMethod,
       0x6003001a,
       {K::kText},
       K::kText,
       [](IO& io, Args a) { return Text(io.SelectPhotoByVIN(S(a[0]))); }},
      {"SelectWorkfilePhotos",
       kInvokeMethod,
       0x6003001b,
       {K::kText, K::kText},
       K::kText,
       [](IO& io, Args a) { return Text(io.SelectWorkfilePhotos(S(a[0]), S(a[1]))); }},
      {"EnablePrintCapture",
       kInvokeMethod,
       0x6003001c,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.EnablePrintCapture()); }},
      {"DeliverAssignment",
       kInvokeMethod,
       0x6003001d,
       {K::kVariant, K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.DeliverAssignment(a[0], a[1])); }},
      {"MoveFilesToServer",
       kInvokeMethod,
       0x6003001e,
       {K::kVariant, K::kVariant, K::kVariant, K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.MoveFilesToServer(a[0], a[1], a[2], a[3])); }},
      {"Get_Estimate_Field",
       kInvokeMethod,
       0x6003001f,
       {K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.Get_Estimate_Field(a[0])); }},
      {"SelectFile",
       kInvokeMethod,
       0x60030020,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.SelectFile()); }},
      {"ZAPLocalFile",
       kInvokeMethod,
       0x60030021,
       {K::kText, K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return From(io.ZAPLocalFile(S(a[0]), a[1])); }},
      {"CleanUpEMS",
       kInvokeMethod,
       0x60030022,
       {K::kText},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.CleanUpEMS(S(a[0]))); }},
      {"SelectEstimate",
       kInvokeMethod,
       0x60030027,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.SelectEstimate()); }},
      {"AutoSelectEstimate",
       kInvokeMethod,
       0x60030028,
       {K::kVariant, K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.AutoSelectEstimate(a[0], a[1])); }},
      {"PerformSetup",
       kInvokeMethod,
       0x60030029,
       {},
       K::kNone,
       [](IO& io, Args) {
         io.PerformSetup();
         return Done();
       }},
      {"TempFileLocation",
       kInvokePut,
       0x6803000c,
       {K::kText},
       K::kNone,
       [](IO& io, Args a) {
         // Declared as kText, so a number from the page arrives here as its text, and
         // SetTempFileLocation does the parsing.
         io.SetTempFileLocation(S(a[0]));
         return Done();
       }},
      {"CurrentPolicyClaim",
       kInvokePut,
       0x6803000b,
       {K::kText},
       K::kNone,
       [](IO& io, Args a) {
         io.SetCurrentPolicyClaim(S(a[0]));
         return Done();
       }},
      {"PDFPrinterName",
       kInvokePut,
       0x6803000a,
       {K::kText},
       K::kNone,
       [](IO& io, Args a) {
         io.SetPDFPrinterName(S(a[0]));
         return Done();
       }},
      {"EnableMIE",
       kInvokePut,
       0x68030009,
       {K::kBool},
       K::kNone,
       [](IO& io, Args a) {
         // The boolean can be read directly, because a value that ToBool does not convert ends the
         // call before this function runs.
         io.SetEnableMIE(a[0].bool_value());
         return Done();
       }},
      {"EnableWorkfile",
       kInvokePut,
       0x68030008,
       {K::kBool},
       K::kNone,
       [](IO& io, Args a) {
         io.SetEnableWorkfile(a[0].bool_value());
         return Done();
       }},
      {"MaxKperPDF",
       kInvokePut,
       0x68030007,
       {K::kInt32},
       K::kNone,
       [](IO& io, Args a) {
         // Two checks apply in turn: a value that does not convert to 32 bits fails the call,
         // while one that converts but lies outside the setter's limits, such as 50, is ignored
         // without an error.
         io.SetMaxKperPDF(I32(a[0]));
         return Done();
       }},
      {"GetBasicEstimateInfo",
       kInvokeMethod,
       0x6003002a,
       {K::kVariant, K::kVariant, K::kVariant, K::kVariant, K::kVariant, K::kVariant, K::kVariant,
        K::kVariant},
       K::kNone,
       GetBasicEstimateInfo},
      {"HasEMSExport",
       kInvokeGet,
       0x68030006,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.HasEMSExport()); }},
      {"HasEMSImport",
       kInvokeGet,
       0x68030005,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.HasEMSImport()); }},
      {"HasPhotoPath",
       kInvokeGet,
       0x68030004,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.HasPhotoPath()); }},
      {"Version",
       kInvokeGet,
       0x68030003,
       {},
       K::kText,
       [](IO& io, Args) { return Text(io.Version()); }},
      {"DeliverMIEFile",
       kInvokeMethod,
       0x6003002b,
       {K::kVariant, K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.DeliverMIEFile(a[0], a[1])); }},
      {"ManualSelectEMS",
       kInvokeMethod,
       0x6003002c,
       {K::kVariant},
       K::kBool,
       [](IO& io, Args a) { return Bool(io.ManualSelectEMS(a[0])); }},
      {"GetFormStatus",
       kInvokeMethod,
       0x6003002d,
       {K::kText},
       K::kText,
       [](IO& io, Args a) { return Text(io.GetFormStatus(S(a[0]))); }},
      {"LastIOStatusID",
       kInvokeGet,
       0x68030002,
       {},
       K::kText,
       [](IO& io, Args) { return Text(io.LastIOStatusID()); }},
      {"LastIOStatusMessage",
       kInvokeGet,
       0x68030001,
       {},
       K::kText,
       [](IO& io, Args) { return Text(io.LastIOStatusMessage()); }},
      {"ProcessID",
       kInvokeGet,
       0x68030000,
       {},
       K::kInt32,
       [](IO& io, Args) { return Int(io.ProcessID()); }},
      {"CleanUp",
       kInvokeMethod,
       0x60030031,
       {},
       K::kBool,
       [](IO& io, Args) { return Bool(io.CleanUp()); }},
      {"EstimatePath",
       kInvokeGet,
       0x68030032,
       {K::kInt16},
       K::kText,
       [](IO& io, Args a) { return Text(io.EstimatePath(I16(a[0]))); }},
  };
  return table;
}

// Returns the first row that matches and allows one of the wanted kinds, or null with the reason
// in error. An unmatched name stays kUnknownName. A name that exists without the wanted access
// gives kMemberNotFound, as a put on Version does.
template <typename Match>
const IOMember* Find(Match matches, unsigned kinds, CallError* error) {
  *error = CallError::kUnknownName;
  for (const IOMember& member : Table()) {
    if (!matches(member)) continue;
    // The kinds are bits, so a caller can accept several at once. The search goes on after a row
    // of the wrong kind: a put on ScaleFactor passes its get row, notes kMemberNotFound, and then
    // clears that error at the put row.
    if (member.kind & kinds) {
      *error = CallError::kNone;
      return &member;
    }
    *error = CallError::kMemberNotFound;
  }
  return nullptr;
}

}  // namespace

std::span<const IOMember> IOMembers() { return Table(); }

const IOMember* FindIOMember(std::string_view name, unsigned kinds, CallError* error) {
  // Both sides are lowered, so "zap" finds "ZAP". The wanted name is converted once here and not
  // again for each row.
  const std::string wanted = platform::ToLowerAscii(std::string(name));
  return Find(
      [&](const IOMember& m) { return platform::ToLowerAscii(std::string(m.name)) == wanted; },
      kinds, error);
}

const IOMember* FindIOMember(int32_t dispatch_id, unsigned kinds, CallError* error) {
  // An id alone can fit two rows, as with the get and put of TheCaptionOf, so kinds counts here
  // just as it does for names.
  return Find([&](const IOMember& m) { return m.dispatch_id == dispatch_id; }, kinds, error);
}

// Brings one argument to the kind a parameter declares. When a boolean or integer conversion
// fails, out is not written and the returned error says why. Text conversion reports no error
// here.
CallError ConvertArgument(const Variant& in, ValueKind kind, Variant* out) {
  CallError error = CallError::kNone;
  switch (kind) {
    case ValueKind::kNone:
    // A VARIANT parameter is passed on unchanged, which leaves it to the member itself to convert
    // the value and report a failure.
    case ValueKind::kVariant:
      *out = in;
      break;
    case ValueKind::kText:
      *out = Variant::Text(in.ToText());
      break;
    case ValueKind::kBool:
      if (std::optional<bool> b = in.ToBool(&error)) *out = Variant::Bool(*b);
      break;
    case ValueKind::kInt16:
      if (std::optional<int16_t> n = in.ToInt16(&error)) *out = Variant::Int(*n);
      break;
    case ValueKind::kInt32:
      if (std::optional<int32_t> n = in.ToInt32(&error)) *out = Variant::Int(*n);
      break;
  }
  return error;
}

// Runs one member with the page's arguments. The arguments are changed only after the member has
// run, so a wrong count or a failed conversion leaves them as they were passed.
CallOutcome InvokeIO(IO& io, const IOMember& member, std::vector<Variant>& args) {
  CallOutcome out;
  // The count has to match exactly, as no parameter is optional: TheNameOf with one argument ends
  // here with kBadParamCount.
  if (args.size() != member.params.size()) {
    out.error = CallError::kBadParamCount;
    return out;
  }
  // The member works on these copies, so a conversion that fails halfway leaves no mixture of old
  // and converted values with the caller.
  std::vector<Variant> converted(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    out.error = ConvertArgument(args[i], member.params[i], &converted[i]);
    if (!out.ok()) {
      // The index counts from 0 and names the first argument that failed; the ones after it are
      // not tried.
      out.bad_argument = static_cast<int>(i);
      return out;
    }
  }
  out = member.call(io, converted);
  // The list members take their number as kVariant, so it passes the loop above unconverted and
  // can fail inside the member. Its position is filled in here, counted from 0 as above. A new
  // member that returns one of these errors for another parameter would be given the wrong
  // position.
  if (out.error == CallError::kTypeMismatch || out.error == CallError::kOverflow)
    out.bad_argument = 1;  // the list members fail only on vNo
  // Parameters are by reference: what the member wrote to a VARIANT parameter goes back.
  for (size_t i = 0; i < args.size(); ++i)
    if (member.params[i] == ValueKind::kVariant) args[i] = std::move(converted[i]);
  // The copying above happens after a member error too. It skips the converted kinds, so a number
  // passed where text is declared is still a number for the caller.
  return out;
}

CallOutcome InvokeIO(IO& io, std::string_view name, unsigned kinds, std::vector<Variant>& args) {
  CallOutcome out;
  const IOMember* member = FindIOMember(name, kinds, &out.error);
  // Without a matching row nothing is converted or called, and out already holds the error from
  // the lookup.
  if (member == nullptr) return out;
  return InvokeIO(io, *member, args);
}

}  // namespace brisken::automation

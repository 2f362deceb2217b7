/*
 * Checks the table of members that pages can call on IO, and the calls made through it by name.
 * PublishedInterface holds a separate copy of the expected table, and the tests compare it with
 * IOMembers row by row and then use its rows to build calls. InvokeIO takes a name, a kind and
 * arguments; the tests follow it through lookup, the argument count, conversion and the member
 * itself, and look at the returned value, the error or the changed ProcessState. A change to the
 * interface therefore has to be made in both tables, at the same position.
 */
#include "core/automation/io_members.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::automation {
namespace {

using K = ValueKind;

// The interface as published to pages: slot order, name, kind, dispatch id, parameters, result.
struct Published {
  const char* name;
  // Part of a row's identity: TheCaptionOf and ScaleFactor each have a get row and a put row that
  // share a name and a dispatch id.
  InvokeKind kind;
  int32_t dispatch_id;
  // For a property put the new value is the last parameter, after any list name and entry number.
  // TheCaptionOf takes two parameters to read and three to write.
  std::vector<ValueKind> params;
  ValueKind result;
};

// The order of the rows matters, as they are matched with the real table by index. In these rows
// methods have ids from 0x60030000 up and properties from 0x68030000 up. The static vector is
// built on the first call, so the returned reference stays valid.
const std::vector<Published>& PublishedInterface() {
  const auto V = K::kVariant;
  static const std::vector<Published> rows = {
      {"Init", kInvokeMethod, 0x60030017, {}, K::kNone},
      {"EstimateField", kInvokeGet, 0x68030014, {}, V},
      {"CommandStatus", kInvokeGet, 0x68030013, {}, K::kText},
      {"TheCountOf", kInvokeGet, 0x68030012, {K::kText}, K::kInt16},
      {"TheNameOf", kInvokeGet, 0x68030011, {K::kText, V}, K::kText},
      {"TheCaptionOf", kInvokeGet, 0x68030010, {K::kText, V}, V},
      {"TheCaptionOf", kInvokePut, 0x68030010, {K::kText, V, V}, K::kNone},
      {"Secure", kInvokePut, 0x6803000f, {V}, K::kNone},
      {"ChunkFiles", kInvokePut, 0x6803000e, {V}, K::kNone},
      {"ScaleFactor", kInvokeGet, 0x6803000d, {}, V},
      {"ScaleFactor", kInvokePut, 0x6803000d, {V}, K::kNone},
      {"ZAP", kInvokeMethod, 0x60030018, {K::kText}, K::kNone},
      {"SelectPhotos", kInvokeMethod, 0x60030019, {}, K::kText},
      {"SelectPhotoByVIN", kInvokeMethod, 0x6003001a, {K::kText}, K::kText},
      {"SelectWorkfilePhotos", kInvokeMethod, 0x6003001b, {K::kText, K::kText}, K::kText},
      {"EnablePrintCapture", kInvokeMethod, 0x6003001c, {}, K::kBool},
      {"DeliverAssignment", kInvokeMethod, 0x6003001d, {V, V}, K::kBool},
      {"MoveFilesToServer", kInvokeMethod, 0x6003001e, {V, V, V, V}, K::kBool},
      {"Get_Estimate_Field", kInvokeMethod, 0x6003001f, {V}, K::kBool},
      {"SelectFile", kInvokeMethod, 0x60030020, {}, K::kBool},
      {"ZAPLocalFile", kInvokeMethod, 0x60030021, {K::kText, V}, K::kBool},
      {"CleanUpEMS", kInvokeMethod, 0x60030022, {K::kText}, K::kBool},
      {"SelectEstimate", kInvokeMethod, 0x60030027, {}, K::kBool},
      {"AutoSelectEstimate", kInvokeMethod, 0x60030028, {V, V}, K::kBool},
      {"PerformSetup", kInvokeMethod, 0x60030029, {}, K::kNone},
      {"TempFileLocation", kInvokePut, 0x6803000c, {K::kText}, K::kNone},
      {"CurrentPolicyClaim", kInvokePut, 0x6803000b, {K::kText}, K::kNone},
      {"PDFPrinterName", kInvokePut, 0x6803000a, {K::kText}, K::kNone},
      {"EnableMIE", kInvokePut, 0x68030009, {K::kBool}, K::kNone},
      {"EnableWorkfile", kInvokePut, 0x68030008, {K::kBool}, K::kNone},
      {"MaxKperPDF", kInvokePut, 0x68030007, {K::kInt32}, K::kNone},
      {"GetBasicEstimateInfo", kInvokeMethod, 0x6003002a, {V, V, V, V, V, V, V, V}, K::kNone},
      {"HasEMSExport", kInvokeGet, 0x68030006, {}, K::kBool},
      {"HasEMSImport", kInvokeGet, 0x68030005, {}, K::kBool},
      {"HasPhotoPath", kInvokeGet, 0x68030004, {}, K::kBool},
      {"Version", kInvokeGet, 0x68030003, {}, K::kText},
      {"DeliverMIEFile", kInvokeMethod, 0x6003002b, {V, V}, K::kBool},
      {"ManualSelectEMS", kInvokeMethod, 0x6003002c, {V}, K::kBool},
      {"GetFormStatus", kInvokeMethod, 0x6003002d, {K::kText}, K::kText},
      {"LastIOStatusID", kInvokeGet, 0x68030002, {}, K::kText},
      {"LastIOStatusMessage", kInvokeGet, 0x68030001, {}, K::kText},
      {"ProcessID", kInvokeGet, 0x68030000, {}, K::kInt32},
      {"CleanUp", kInvokeMethod, 0x60030031, {}, K::kBool},
      {"EstimatePath", kInvokeGet, 0x68030032, {K::kInt16}, K::kText},
  };
  return rows;
}

// An argument every parameter of that kind takes.
Variant GoodArgument(ValueKind kind) {
  // There is no default case, so a compiler that warns about unhandled enum values will point here
  // when a kind is added.
  switch (kind) {
    case K::kBool:
      return Variant::Bool(true);
    case K::kInt16:
    case K::kInt32:
      // A number given as text, so that a successful call also shows the conversion. The value
      // fits both widths.
      return Variant::Text("2");
    case K::kText:
      return Variant::Int(7);  // text parameters take any value as its text
    case K::kVariant:
    case K::kNone:
      break;
  }
  // Variant parameters take text too, and 1 still reads as a number for a member that wants an
  // entry number.
  return Variant::Text("1");
}

// Tells whether a returned value has the type its row promises.
bool ResultHasKind(const Variant& value, ValueKind kind) {
  switch (kind) {
    case K::kNone:
      // A member without a result must leave the value empty, not zero or an empty text.
      return value.IsEmpty();
    case K::kText:
      return value.type() == Variant::Type::kText;
    case K::kBool:
      return value.type() == Variant::Type::kBool;
    case K::kInt16:
    case K::kInt32:
      // Both widths are carried in the one integer type, so this cannot tell a 16-bit result from
      // a 32-bit one.
      return value.type() == Variant::Type::kInt;
    case K::kVariant:
      // A variant result may be of any type, so there is nothing to check.
      return true;
  }
  return false;
}

// Members are built in the order they are declared and destroyed in reverse. state keeps pointers
// to env and ui, and io is made from state, so this order must be kept.
class IOMembersTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeEnv env{dir.path()};
  testing::ScriptedUi ui;
  ProcessState state{&env, &ui};
  IO io{state};
};

TEST(IOMemberTable, ListsThePublishedInterfaceInSlotOrder) {
  std::span<const IOMember> table = IOMembers();
  const std::vector<Published>& rows = PublishedInterface();
  // Stops the test on a mismatch, as the loop would otherwise index past the end of the shorter
  // table.
  ASSERT_EQ(table.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(table[i].name, rows[i].name);
    EXPECT_EQ(table[i].kind, rows[i].kind);
    EXPECT_EQ(table[i].dispatch_id, rows[i].dispatch_id);
    EXPECT_EQ(table[i].params, rows[i].params);
    EXPECT_EQ(table[i].result, rows[i].result);
    ASSERT_NE(table[i].call, nullptr);
    CallError error;
    // Compares addresses, not contents. If two rows shared a dispatch id and a kind, the lookup
    // could not return both, and one of them would fail here.
    EXPECT_EQ(FindIOMember(rows[i].dispatch_id, rows[i].kind, &error), &table[i]);
  }
}

TEST(IOMemberTable, FindsNamesWithoutRegardToCaseAndTellsWhyNot) {
  CallError error;
  // The kinds are bit flags, and a caller may allow several at once. No ScaleFactor method exists,
  // so the mask finds the get row.
  const IOMember* m = FindIOMember("scalefactor", kInvokeMethod | kInvokeGet, &error);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, kInvokeGet);
  EXPECT_EQ(FindIOMember("SCALEFACTOR", kInvokePut, &error)->kind, kInvokePut);
  // Secure can only be set. The name is known but not for this kind, which is a different error
  // from an unknown name.
  EXPECT_EQ(FindIOMember("Secure", kInvokeGet, &error), nullptr);
  EXPECT_EQ(error, CallError::kMemberNotFound);
  EXPECT_EQ(FindIOMember("Version", kInvokePut, &error), nullptr);
  EXPECT_EQ(error, CallError::kMemberNotFound);
  // A name has to match in full; the start of one is not enough.
  EXPECT_EQ(FindIOMember("Secur", kInvokePut, &error), nullptr);
  EXPECT_EQ(error, CallError::kUnknownName);
  // A dispatch id that no row has gives the same error as an unknown name.
  EXPECT_EQ(FindIOMember(0x12345, kInvokeGet, &error), nullptr);
  EXPECT_EQ(error, CallError::kUnknownName);
}

// All rows run on the same io in table order, so each call meets the state left by those before
// it. The check is that the call went through and gave the right type, not that the member did its
// work.
TEST_F(IOMembersTest, DispatchesEveryMemberByName) {
  for (const Published& row : PublishedInterface()) {
    SCOPED_TRACE(row.name);
    std::vector<Variant> args;
    for (ValueKind kind : row.params) args.push_back(GoodArgument(kind));
    CallOutcome out = InvokeIO(io, row.name, row.kind, args);
    EXPECT_TRUE(out.ok()) << CallErrorText(out.error);
    EXPECT_TRUE(ResultHasKind(out.value, row.result)) << out.value.ToText();
  }
}

TEST_F(IOMembersTest, RefusesWrongArgumentKindsAndCountsBeforeRunning) {
  for (const Published& row : PublishedInterface()) {
    SCOPED_TRACE(row.name);
    std::vector<Variant> args;
    for (ValueKind kind : row.params) args.push_back(GoodArgument(kind));

    std::vector<Variant> one_more = args;
    one_more.push_back(Variant::Int(1));
    // One argument too many is refused for each row, and one too few for each row that has
    // parameters. No parameter is optional, then.
    EXPECT_EQ(InvokeIO(io, row.name, row.kind, one_more).error, CallError::kBadParamCount);
    if (!args.empty()) {
      std::vector<Variant> one_less(args.begin(), args.end() - 1);
      EXPECT_EQ(InvokeIO(io, row.name, row.kind, one_less).error, CallError::kBadParamCount);
    }

    for (size_t i = 0; i < row.params.size(); ++i) {
      // Text and variant parameters accept the wrong value used below, so just the boolean and
      // integer ones can be tested with it.
      if (row.params[i] != K::kBool && row.params[i] != K::kInt16 && row.params[i] != K::kInt32)
        continue;
      std::vector<Variant> wrong = args;
      wrong[i] = Variant::Text("not a number");
      CallOutcome out = InvokeIO(io, row.name, row.kind, wrong);
      EXPECT_EQ(out.error, CallError::kTypeMismatch);
      // The index counts from zero in the order of the declared parameters.
      EXPECT_EQ(out.bad_argument, static_cast<int>(i));
    }
  }
  // Some of these members open dialogs or message boxes when they run, so empty records show that
  // the refusal came first.
  EXPECT_TRUE(ui.opened.empty());  // a refused call ran nothing
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(IOMembersTest, ConvertsArgumentsByTheAutomationRules) {
  // Spaces around a number are accepted, but trailing letters are not. 1e12 is beyond the 32-bit
  // limit of 2147483647, and 70000 beyond the 16-bit limit of 32767; both are overflows rather
  // than type mismatches. -1 is the Automation value for true.
  struct Case {
    const char* member;
    unsigned kind;
    Variant arg;
    CallError error;
  } cases[] = {
      {"MaxKperPDF", kInvokePut, Variant::Text(" 25999 "), CallError::kNone},
      {"MaxKperPDF", kInvokePut, Variant::Double(1e12), CallError::kOverflow},
      {"MaxKperPDF", kInvokePut, Variant::Text("25999k"), CallError::kTypeMismatch},
      {"EnableMIE", kInvokePut, Variant::Text("TRUE"), CallError::kNone},
      {"EnableMIE", kInvokePut, Variant::Text("yes"), CallError::kTypeMismatch},
      {"EnableWorkfile", kInvokePut, Variant::Int(-1), CallError::kNone},
      {"EstimatePath", kInvokeGet, Variant::Int(70000), CallError::kOverflow},
      {"EstimatePath", kInvokeGet, Variant::Double(2.5), CallError::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.arg.ToText());
    std::vector<Variant> args = {c.arg};
    EXPECT_EQ(InvokeIO(io, c.member, c.kind, args).error, c.error);
  }
  // The accepted value comes first in the cases, so this also shows that the two refused calls
  // after it left the setting alone. The same holds for enable_mie and the refused yes.
  EXPECT_EQ(state.max_k_per_pdf, 25999);
  EXPECT_TRUE(state.enable_mie);
  EXPECT_TRUE(state.enable_workfile);
}

TEST_F(IOMembersTest, ListMembersFailOnTheNumberAndLeaveTheListAlone) {
  state.lists.AddListEntry(ListKind::kPhotos, "/p1.jpg", "one");
  // The entry number is declared as a variant, so the table's conversion lets this text through
  // and the member itself has to refuse it.
  std::vector<Variant> args = {Variant::Text("Photos"), Variant::Text("first")};
  CallOutcome out = InvokeIO(io, "ZAPLocalFile", kInvokeMethod, args);
  EXPECT_EQ(out.error, CallError::kTypeMismatch);
  EXPECT_EQ(out.bad_argument, 1);
  EXPECT_EQ(state.lists.Count(ListKind::kPhotos), 1);

  // The arguments are list, entry number and new caption. The number may be a double when written
  // and text when read below, and the caption 42 is kept as text.
  args = {Variant::Text("Photos"), Variant::Double(1.0), Variant::Int(42)};
  EXPECT_TRUE(InvokeIO(io, "TheCaptionOf", kInvokePut, args).ok());
  args = {Variant::Text("Photos"), Variant::Text("1")};
  EXPECT_EQ(InvokeIO(io, "TheCaptionOf", kInvokeGet, args).value, Variant::Text("42"));
}

TEST_F(IOMembersTest, WritesOutputParametersBack) {
  // Filled with 5, so an output the member failed to write would still show a 5.
  std::vector<Variant> args(8, Variant::Int(5));
  args[0] = Variant::Text(dir.path() + "/missing.dbf");
  ASSERT_TRUE(InvokeIO(io, "GetBasicEstimateInfo", kInvokeMethod, args).ok());
  EXPECT_EQ(args[0], Variant::Text(dir.path() + "/missing.dbf"));  // the input stays
  // For a file that does not exist these outputs report an error text, while 5 and 6 come back
  // empty. The call itself still succeeds.
  for (int i : {1, 2, 3, 4, 7}) EXPECT_EQ(args[i], Variant::Text("<error>")) << i;
  EXPECT_EQ(args[5], Variant::Text(""));
  EXPECT_EQ(args[6], Variant::Text(""));
}

TEST_F(IOMembersTest, ResultsCarryTheirKinds) {
  std::vector<Variant> none;
  // Allows both kinds, as script callers do when they cannot tell a property from a method without
  // arguments.
  EXPECT_EQ(InvokeIO(io, "Version", kInvokeGet | kInvokeMethod, none).value,
            Variant::Text("4.0.6"));
  // Nothing has set the scale factor in this test, so this is its starting value.
  EXPECT_EQ(InvokeIO(io, "ScaleFactor", kInvokeGet, none).value, Variant::Int(52000));
  EXPECT_EQ(InvokeIO(io, "CleanUp", kInvokeMethod, none).value, Variant::Bool(true));
  std::vector<Variant> unknown;
  EXPECT_EQ(InvokeIO(io, "Shutdown", kInvokeMethod, unknown).error, CallError::kUnknownName);
}

}  // namespace
}  // namespace brisken::automation

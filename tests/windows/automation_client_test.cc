// A program that automates Brisken.exe the way a claims application does: creates "Brisken.IO" by
// its ProgID (COM starts the server), calls members through IDispatch and receives the events of
// __IO through the connection point. The reference server named by $BRISKEN_DATAUP_SERVER holds
// the assignment "{A}" with a MIE part whose bytes are in the file $BRISKEN_TEST_MIE; the estimate
// set is written into $BRISKEN_TEST_WORK and the assignment delivered into $BRISKEN_TEST_DELIVERY.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>
#include <ocidl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "brisken_typelib.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/temp_dir.h"
#include "windows/com_variant.h"

namespace {

using brisken::windows::NarrowText;
using brisken::windows::NewBstr;

// Records what arrives through __IO.
class EventSink : public IDispatch {
 public:
  int publish_info = 0;
  std::vector<std::string> statuses;  // "STATUS/message"

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID___IO) {
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (id == 1) ++publish_info;
    if (id == 2 && params->cArgs == 2)
      statuses.push_back(Text(params->rgvarg[1]) + "/" + Text(params->rgvarg[0]));
    return S_OK;
  }

 private:
  static std::string Text(const VARIANT& v) {
    BSTR text = (V_VT(&v) & VT_BYREF) ? *V_BSTRREF(&v) : V_BSTR(&v);
    return NarrowText(text, ::SysStringLen(text));
  }
};

// Runs this thread's messages (the events come as calls into the apartment) until done() or the
// time is up.
template <typename Done>
bool PumpUntil(Done done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

class AutomationClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(::CLSIDFromProgID(L"Brisken.IO", &clsid));
    ASSERT_TRUE(IsEqualCLSID(clsid, CLSID_IO));
    ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                                reinterpret_cast<void**>(&io_)));
    IConnectionPointContainer* container = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        io_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID___IO, &point_));
    container->Release();
    ASSERT_HRESULT_SUCCEEDED(point_->Advise(&sink_, &cookie_));
  }
  void TearDown() override {
    if (point_ != nullptr) {
      point_->Unadvise(cookie_);
      point_->Release();
    }
    if (io_ != nullptr) io_->Release();
    ::CoUninitialize();
  }

  // Calls a member by name with args in their written order; the result as a VARIANT.
  VARIANT Call(const wchar_t* name, WORD flags, std::vector<VARIANT> args = {}) {
    VARIANT result;
    ::VariantInit(&result);
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_HRESULT_SUCCEEDED(io_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXPECT_HRESULT_SUCCEEDED(
        io_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, nullptr, nullptr))
        << NarrowText(name, ::lstrlenW(name));
    for (VARIANT& arg : args) ::VariantClear(&arg);
    return result;
  }
  static VARIANT Text(const std::string& text) {
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = NewBstr(text);
    return v;
  }
  static std::string TextOf(VARIANT v) {
    std::string text;
    // Booleans as "True" and "False", the way a script shows them.
    if (SUCCEEDED(::VariantChangeType(&v, &v, VARIANT_ALPHABOOL, VT_BSTR)))
      text = NarrowText(V_BSTR(&v), ::SysStringLen(V_BSTR(&v)));
    ::VariantClear(&v);
    return text;
  }

  IDispatch* io_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  EventSink sink_;
};

TEST_F(AutomationClientTest, InitSelectAnEstimateAndMoveItToTheServer) {
  // The estimate goes where the script that runs this test compares the server's copies with it.
  brisken::testing::TempDir dir;
  const char* work = std::getenv("BRISKEN_TEST_WORK");
  const std::string envelope =
      brisken::testing::EmsSetWriter(work != nullptr ? work : dir.path(), "12345").Write();

  EXPECT_EQ(TextOf(Call(L"Version", DISPATCH_PROPERTYGET)), "4.0.6");
  Call(L"Init", DISPATCH_METHOD);
  EXPECT_EQ(TextOf(Call(L"TheCountOf", DISPATCH_PROPERTYGET, {Text("Estimates")})), "0");
  EXPECT_EQ(TextOf(Call(L"ManualSelectEMS", DISPATCH_METHOD, {Text(envelope)})), "True");
  EXPECT_EQ(TextOf(Call(L"TheCountOf", DISPATCH_PROPERTYGET, {Text("Estimates")})), "1");
  VARIANT one;
  ::VariantInit(&one);
  V_VT(&one) = VT_I4;
  V_I4(&one) = 1;
  EXPECT_EQ(TextOf(Call(L"TheNameOf", DISPATCH_PROPERTYGET, {Text("Estimates"), one})), envelope);

  // The helper window's timer publishes once a second after Init.
  EXPECT_TRUE(PumpUntil([&] { return sink_.publish_info > 0; }, 10));

  const char* server = std::getenv("BRISKEN_DATAUP_SERVER");
  ASSERT_NE(server, nullptr) << "run beside the reference server (with_dataup.sh)";
  EXPECT_EQ(TextOf(Call(L"MoveFilesToServer", DISPATCH_METHOD,
                        {Text("{A}"), Text("{W}"), Text("7"), Text(server)})),
            "True");
  ASSERT_TRUE(PumpUntil([&] { return sink_.statuses.size() >= 2; }, 60));
  EXPECT_EQ(sink_.statuses[0].substr(0, 5), "BUSY/");
  EXPECT_EQ(sink_.statuses[1], "COMPLETE/No Errors");
  EXPECT_EQ(TextOf(Call(L"LastIOStatusID", DISPATCH_PROPERTYGET)), "COMPLETE");
}

// The one delivery location is the custom (MIE) layout: the assignment's MIE part lands there under
// the server's base name.
TEST_F(AutomationClientTest, DeliverAnAssignmentIntoItsFolder) {
  const char* server = std::getenv("BRISKEN_DATAUP_SERVER");
  const char* folder = std::getenv("BRISKEN_TEST_DELIVERY");
  const char* part = std::getenv("BRISKEN_TEST_MIE");
  ASSERT_TRUE(server != nullptr && folder != nullptr && part != nullptr)
      << "run beside the reference server (automation_test.sh)";
  Call(L"Init", DISPATCH_METHOD);
  // The settings of the user Brisken.exe runs as, read again by each delivery.
  for (const auto& [key, value] :
       {std::pair{"EMSImportPath5", folder}, std::pair{"EMSEstPlatform6", "Custom #1"}})
    ASSERT_TRUE(::WritePrivateProfileStringA("LocalSettings", key, value, "ZamtLocal.ini"));

  EXPECT_EQ(TextOf(Call(L"DeliverAssignment", DISPATCH_METHOD, {Text("{A}"), Text(server)})),
            "True");
  ASSERT_TRUE(PumpUntil([&] { return sink_.statuses.size() >= 2; }, 60));
  EXPECT_EQ(sink_.statuses[1], "COMPLETE/No Errors");
  const std::string written = brisken::testing::ReadFileBytes(std::string(folder) + "\\B1.mie");
  EXPECT_EQ(written.size(), 9u);  // CR LF, 0x1A and NUL kept: written in binary
  EXPECT_EQ(written, brisken::testing::ReadFileBytes(part));
}

}  // namespace

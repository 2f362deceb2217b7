#include "httppost/com_client.h"

#include <windows.h>
// windows.h first: the headers below need its types.
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "pellam_lib.h"

namespace pellam {
namespace {

// The class's dual interface seen through pellam.h's: each member converts and forwards.
class ComClient final : public IAsyncCtl {
 public:
  explicit ComClient(::IAsyncCtl* ctl) : ctl_(ctl) {}

  HResult QueryInterface(const Guid& iid, void** object) override {
    if (iid == kIidIUnknown || iid == kIidIAsyncCtl) {
      AddRef();
      *object = static_cast<IAsyncCtl*>(this);
      return kOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HResult get_Version(int16_t* value) override { return ctl_->get_Version(value); }
  HResult get_PostResult(char* buffer, int32_t size, int32_t* length) override {
    BSTR text = nullptr;
    const HRESULT hr = ctl_->get_PostResult(&text);
    return TextOut(hr, text, buffer, size, length);
  }
  HResult put_ServerName(const char* value) override {
    return TextIn(value, [&](BSTR text) { return ctl_->put_ServerName(text); });
  }
  HResult put_PostPage(const char* value) override {
    return TextIn(value, [&](BSTR text) { return ctl_->put_PostPage(text); });
  }
  HResult put_PostData(const char* value) override {
    return TextIn(value, [&](BSTR text) { return ctl_->put_PostData(text); });
  }
  HResult PerformPost() override { return ctl_->PerformPost(); }
  HResult get_ErrorMessage(char* buffer, int32_t size, int32_t* length) override {
    BSTR text = nullptr;
    const HRESULT hr = ctl_->get_ErrorMessage(&text);
    return TextOut(hr, text, buffer, size, length);
  }
  HResult CleanUp() override { return ctl_->CleanUp(); }
  HResult put_FileToSend(const char* value) override {
    return TextIn(value, [&](BSTR text) { return ctl_->put_FileToSend(text); });
  }
  HResult PerformFilePost() override { return ctl_->PerformFilePost(); }
  HResult get_ResultLength(int32_t* value) override {
    LONG length = 0;
    const HRESULT hr = ctl_->get_ResultLength(&length);
    *value = length;
    return hr;
  }
  HResult get_ResultByte(int16_t offset, int16_t* value) override {
    return ctl_->get_ResultByte(offset, value);
  }
  HResult put_Secure(int16_t value) override { return ctl_->put_Secure(value); }
  HResult get_ResultData(int32_t offset, int16_t* value) override {
    return ctl_->get_ResultData(offset, value);
  }

 private:
  ~ComClient() { ctl_->Release(); }

  // Bytes as the characters of the same values, the way the class narrows them back.
  template <typename Put>
  static HResult TextIn(const char* value, Put put) {
    const size_t n = value != nullptr ? std::strlen(value) : 0;
    BSTR text = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (text == nullptr) return kOutOfMemory;
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<unsigned char>(value[i]);
    const HRESULT hr = put(text);
    ::SysFreeString(text);
    return hr;
  }
  // Cut to fit size and NUL-terminated; *length is the whole text's. A character above 255 never
  // comes from the class, which holds bytes; "?" stands for one all the same.
  static HResult TextOut(HRESULT hr, BSTR text, char* buffer, int32_t size, int32_t* length) {
    const UINT n = ::SysStringLen(text);
    if (length != nullptr) *length = static_cast<int32_t>(n);
    if (buffer != nullptr && size > 0) {
      const UINT kept = n < static_cast<UINT>(size - 1) ? n : static_cast<UINT>(size - 1);
      for (UINT i = 0; i < kept; ++i)
        buffer[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
      buffer[kept] = '\0';
    }
    ::SysFreeString(text);
    return hr;
  }

  ::IAsyncCtl* ctl_;
  std::atomic<uint32_t> refs_{1};
};

}  // namespace

IAsyncCtl* CreateThroughCom(std::string* message) {
  // The class lives in single-threaded apartments: created from one, it comes as itself, with no
  // proxy between (its interface has none registered). A thread that has joined COM otherwise
  // stays as it is.
  (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::IAsyncCtl* ctl = nullptr;
  const HRESULT hr = ::CoCreateInstance(CLSID_AsyncCtl, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IAsyncCtl, reinterpret_cast<void**>(&ctl));
  if (SUCCEEDED(hr) && ctl != nullptr) return new ComClient(ctl);
  if (hr == REGDB_E_CLASSNOTREG) {
    *message = "Class not registered";
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "Cannot create AsyncCtl, code 0x%08lX",
                  static_cast<unsigned long>(hr));
    *message = text;
  }
  return nullptr;
}

}  // namespace pellam

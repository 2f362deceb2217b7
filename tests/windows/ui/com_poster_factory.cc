/*
 * Lets code written against pellam::IAsyncCtl drive the AsyncCtl object that COM creates. Create
 * makes the COM object and wraps it in an adapter, which forwards each posting call to it. Text
 * going in is widened from 8-bit characters to a temporary BSTR, and text coming out is narrowed
 * into the caller's buffer. The adapter's own reference count decides when the COM object is let
 * go.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "pellam_lib.h"
#include "tests/windows/ui/com_poster_factory.h"

#include <atomic>
#include <cstring>

namespace brisken::testing {
namespace {

BSTR Bstr(const char* bytes) {
  const size_t n = std::strlen(bytes);
  BSTR s = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
  // The unsigned cast keeps high bytes from sign-extending: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<unsigned char>(bytes[i]);
  return s;
}

// Takes ownership of text and frees it. The length reported is the full one, even when the buffer
// is null or too small; a null BSTR counts as empty.
pellam::HResult CopyOut(BSTR text, char* buffer, int32_t size, int32_t* length) {
  const int32_t n = static_cast<int32_t>(::SysStringLen(text));
  if (length != nullptr) *length = n;
  if (buffer != nullptr && size > 0) {
    // One place is kept for the terminator: "HELLO" with size 4 gives "HEL" and a length of 5.
    const int32_t kept = n < size - 1 ? n : size - 1;
    for (int32_t i = 0; i < kept; ++i) buffer[i] = static_cast<char>(text[i]);
    buffer[kept] = '\0';
  }
  ::SysFreeString(text);
  return pellam::kOk;
}

class ComPoster final : public pellam::IAsyncCtl {
 public:
  explicit ComPoster(::IAsyncCtl* ctl) : ctl_(ctl) {}
  virtual ~ComPoster() = default;

  pellam::HResult QueryInterface(const pellam::Guid&, void** object) override {
    *object = nullptr;
    return pellam::kNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // Kept in a local because refs_ no longer exists after the delete.
    const uint32_t left = --refs_;
    if (left == 0) {
      ctl_->Release();
      delete this;
    }
    return left;
  }
  pellam::HResult get_Version(int16_t* value) override { return ctl_->get_Version(value); }
  pellam::HResult get_PostResult(char* buffer, int32_t size, int32_t* length) override {
    BSTR text = nullptr;
    const HRESULT hr = ctl_->get_PostResult(&text);
    // On failure buffer and length stay untouched.
    return FAILED(hr) ? hr : CopyOut(text, buffer, size, length);
  }
  pellam::HResult put_ServerName(const char* value) override {
    return Put(&::IAsyncCtl::put_ServerName, value);
  }
  pellam::HResult put_PostPage(const char* value) override {
    return Put(&::IAsyncCtl::put_PostPage, value);
  }
  pellam::HResult put_PostData(const char* value) override {
    return Put(&::IAsyncCtl::put_PostData, value);
  }
  pellam::HResult PerformPost() override { return ctl_->PerformPost(); }
  pellam::HResult get_ErrorMessage(char* buffer, int32_t size, int32_t* length) override {
    BSTR text = nullptr;
    const HRESULT hr = ctl_->get_ErrorMessage(&text);
    return FAILED(hr) ? hr : CopyOut(text, buffer, size, length);
  }
  pellam::HResult CleanUp() override { return ctl_->CleanUp(); }
  pellam::HResult put_FileToSend(const char* value) override {
    return Put(&::IAsyncCtl::put_FileToSend, value);
  }
  pellam::HResult PerformFilePost() override { return ctl_->PerformFilePost(); }
  pellam::HResult get_ResultLength(int32_t* value) override {
    LONG n = 0;
    const HRESULT hr = ctl_->get_ResultLength(&n);
    *value = n;
    return hr;
  }
  pellam::HResult get_ResultByte(int16_t offset, int16_t* value) override {
    return ctl_->get_ResultByte(offset, value);
  }
  pellam::HResult put_Secure(int16_t value) override { return ctl_->put_Secure(value); }
  pellam::HResult get_ResultData(int32_t offset, int16_t* value) override {
    return ctl_->get_ResultData(offset, value);
  }

 private:
  // The BSTR stays ours during the call, so it is freed whether or not the setter succeeds.
  pellam::HResult Put(HRESULT (STDMETHODCALLTYPE ::IAsyncCtl::*put)(BSTR), const char* value) {
    BSTR s = Bstr(value);
    const HRESULT hr = (ctl_->*put)(s);
    ::SysFreeString(s);
    return hr;
  }

  ::IAsyncCtl* ctl_;
  // Starts at one for Create's caller, whose Release balances it.
  std::atomic<uint32_t> refs_{1};
};

}  // namespace

pellam::IAsyncCtl* ComPosterFactory::Create(std::string* message) {
  ::IAsyncCtl* ctl = nullptr;
  // Needs COM initialized on the calling thread. The reference gained here passes to ComPoster
  // without another AddRef.
  const HRESULT hr = ::CoCreateInstance(CLSID_AsyncCtl, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IAsyncCtl, reinterpret_cast<void**>(&ctl));
  if (FAILED(hr)) {
    *message = "Cannot create AsyncCtl through COM, code " + std::to_string(unsigned(hr));
    return nullptr;
  }
  return new ComPoster(ctl);
}

}  // namespace brisken::testing

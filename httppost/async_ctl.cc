#include "httppost/async_ctl.h"

#include <algorithm>
#include <climits>

#include "httppost/http_post.h"

namespace pellam {
namespace {

constexpr size_t kErrorBuffer = 512;

HResult CopyOut(const std::string& text, char* buffer, int32_t size, int32_t* length) {
  if (length != nullptr) *length = static_cast<int32_t>(text.size());
  if (buffer == nullptr || size <= 0) return length != nullptr ? kOk : kPointer;
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
  text.copy(buffer, n);
  buffer[n] = '\0';
  return kOk;
}

std::optional<std::string> Copy(const char* value) {
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

std::atomic<int>& LiveObjects() {
  static std::atomic<int> count{0};
  return count;
}

std::atomic<int>& ServerLocks() {
  static std::atomic<int> count{0};
  return count;
}

AsyncCtl::AsyncCtl(IUnknown* outer) : controlling_(outer != nullptr ? outer : &inner_) {
  ++LiveObjects();
}
AsyncCtl::~AsyncCtl() { --LiveObjects(); }

HResult AsyncCtl::Inner::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kPointer;
  if (iid == kIidIUnknown) {
    *object = static_cast<IUnknown*>(this);
  } else if (iid == kIidIAsyncCtl) {
    *object = static_cast<IAsyncCtl*>(self_);
  } else if (iid == kIidISupportErrorInfo) {
    *object = static_cast<ISupportErrorInfo*>(self_);
  } else if (iid == kIidIConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(self_);
  } else {
    *object = nullptr;
    return kNoInterface;
  }
  // A reference through an interface counts where that interface's AddRef counts.
  static_cast<IUnknown*>(*object)->AddRef();
  return kOk;
}

uint32_t AsyncCtl::Inner::Release() {
  uint32_t left = --self_->refs_;
  if (left == 0) delete self_;
  return left;
}

HResult AsyncCtl::QueryInterface(const Guid& iid, void** object) {
  return controlling_->QueryInterface(iid, object);
}

uint32_t AsyncCtl::AddRef() { return controlling_->AddRef(); }

uint32_t AsyncCtl::Release() { return controlling_->Release(); }

HResult AsyncCtl::get_Version(int16_t* value) {
  if (value == nullptr) return kPointer;
  *value = kVersion;
  return kOk;
}

HResult AsyncCtl::get_PostResult(char* buffer, int32_t size, int32_t* length) {
  return CopyOut("", buffer, size, length);
}

HResult AsyncCtl::put_ServerName(const char* value) {
  server_ = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_PostPage(const char* value) {
  page_ = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_PostData(const char* value) {
  data_ = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_FileToSend(const char* value) {
  file_ = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_Secure(int16_t value) {
  secure_ = value;
  return kOk;
}

HResult AsyncCtl::PerformPost() {
  Post(false);
  return kOk;
}

HResult AsyncCtl::PerformFilePost() {
  Post(true);
  return kOk;
}

void AsyncCtl::Post(bool with_file) {
  PostRequest request;
  request.server = server_.value_or("");
  request.page = page_.value_or("");
  request.body = data_.value_or("");
  request.with_file = with_file;
  request.file_path = file_.value_or("");
  request.secure = secure_ == 1;  // any other value means plain HTTP
  std::string error;
  if (with_file && !file_) {
    reply_.Clear();
    error = kCannotOpenFile;
  } else {
    error = PerformHttpPost(request, &reply_);
  }
  if (error.size() >= kErrorBuffer) error.resize(kErrorBuffer - 1);
  error_ = error;
}

HResult AsyncCtl::get_ErrorMessage(char* buffer, int32_t size, int32_t* length) {
  return CopyOut(error_.value_or(""), buffer, size, length);
}

HResult AsyncCtl::CleanUp() {
  server_.reset();
  page_.reset();
  data_.reset();
  file_.reset();
  error_.reset();
  reply_.Clear();
  return kOk;
}

HResult AsyncCtl::get_ResultLength(int32_t* value) {
  if (value == nullptr) return kPointer;
  *value = static_cast<int32_t>(std::min<int64_t>(reply_.length(), INT32_MAX));
  return kOk;
}

HResult AsyncCtl::get_ResultByte(int16_t offset, int16_t* value) {
  if (value == nullptr) return kPointer;
  *value = reply_.At(offset);
  return kOk;
}

HResult AsyncCtl::get_ResultData(int32_t offset, int16_t* value) {
  if (value == nullptr) return kPointer;
  *value = reply_.At(offset);
  return kOk;
}

HResult AsyncCtl::InterfaceSupportsErrorInfo(const Guid& iid) {
  return iid == kIidIAsyncCtl ? kOk : kFalse;
}

HResult AsyncCtl::EnumConnectionPoints(void** enumerator) {
  if (enumerator != nullptr) *enumerator = nullptr;
  return kNotImplemented;
}

HResult AsyncCtl::FindConnectionPoint(const Guid&, void** point) {
  if (point != nullptr) *point = nullptr;
  return kNoConnection;
}

}  // namespace pellam

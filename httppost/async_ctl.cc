/*
 * Carries interface calls over to one PostRecord: the put_ methods fill its fields, the two
 * Perform methods run the post, and the getters read its error and reply. The public
 * QueryInterface, AddRef and Release go to controlling_, while Inner does the object's own
 * counting and deletes it. Without an outer object controlling_ is inner_, so both ways lead to
 * the same count.
 */
#include "httppost/async_ctl.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

namespace pellam {
namespace {

// *length gets the full text size even when the copy is cut, so a caller can pass a null buffer to
// learn the size first. For "hello" and size 4 the buffer gets "hel" and a NUL, and *length is 5.
HResult CopyOut(const std::string& text, char* buffer, int32_t size, int32_t* length) {
  if (length != nullptr) *length = static_cast<int32_t>(text.size());
  if (buffer == nullptr || size <= 0) return length != nullptr ? kOk : kPointer;
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
  text.copy(buffer, n);
  buffer[n] = '\0';
  return kOk;
}

// Null stays distinct from an empty string: it leaves the field unset.
std::optional<std::string> Copy(const char* value) {
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

// No reference is taken on outer: it holds this object, and a reference back would make a cycle.
// The count starts at 0, so the creator must take the first reference.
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
  // Inner is a member of the object it deletes, so the result sits in a local and no member is
  // read after the delete.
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
  record_.server = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_PostPage(const char* value) {
  record_.page = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_PostData(const char* value) {
  record_.data = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_FileToSend(const char* value) {
  record_.file = Copy(value);
  return kOk;
}

HResult AsyncCtl::put_Secure(int16_t value) {
  record_.secure = value;
  return kOk;
}

HResult AsyncCtl::PerformPost() {
  // The return is kOk whatever Post did; the caller learns of a failure through get_ErrorMessage.
  record_.Post(false);
  return kOk;
}

HResult AsyncCtl::PerformFilePost() {
  record_.Post(true);
  return kOk;
}

HResult AsyncCtl::get_ErrorMessage(char* buffer, int32_t size, int32_t* length) {
  return CopyOut(record_.error(), buffer, size, length);
}

HResult AsyncCtl::CleanUp() {
  record_.CleanUp();
  return kOk;
}

HResult AsyncCtl::get_ResultLength(int32_t* value) {
  if (value == nullptr) return kPointer;
  *value = static_cast<int32_t>(std::min<int64_t>(record_.reply().length(), INT32_MAX));
  return kOk;
}

// The 16-bit offset reaches no further than 32767; get_ResultData takes a 32-bit one for longer
// replies.
HResult AsyncCtl::get_ResultByte(int16_t offset, int16_t* value) {
  if (value == nullptr) return kPointer;
  *value = record_.reply().At(offset);
  return kOk;
}

HResult AsyncCtl::get_ResultData(int32_t offset, int16_t* value) {
  if (value == nullptr) return kPointer;
  *value = record_.reply().At(offset);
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

// Pellam's binary interface: what a client needs to create AsyncCtl through the class registry and
// call it. The layout follows the component-object rules the component was designed for: a class
// factory from the module's entry point, reference-counted interfaces found by interface
// identifier, every member answering a result code. Clients include this header only; they load
// the library at run time and never link it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pellam {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

inline bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Registry form: braces, upper-case hexadecimal, 38 characters.
inline std::string GuidText(const Guid& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001);
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kPointer = static_cast<HResult>(0x80004003);
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000E);
inline constexpr HResult kNoAggregation = static_cast<HResult>(0x80040110);
inline constexpr HResult kClassNotAvailable = static_cast<HResult>(0x80040111);
inline constexpr HResult kNoConnection = static_cast<HResult>(0x80040200);

// Identities fixed once for all time: registration writes them and clients are built against them.
inline constexpr Guid kClsidAsyncCtl = {
    0x5B2C7E91, 0x3D4A, 0x4F18, {0x9C, 0x61, 0x2E, 0x8D, 0x47, 0xA3, 0x15, 0xF0}};
inline constexpr Guid kIidIAsyncCtl = {
    0x5B2C7E92, 0x3D4A, 0x4F18, {0x9C, 0x61, 0x2E, 0x8D, 0x47, 0xA3, 0x15, 0xF0}};
inline constexpr Guid kIidAsyncCtlEvents = {
    0x5B2C7E93, 0x3D4A, 0x4F18, {0x9C, 0x61, 0x2E, 0x8D, 0x47, 0xA3, 0x15, 0xF0}};
inline constexpr Guid kLibidPellam = {
    0x5B2C7E90, 0x3D4A, 0x4F18, {0x9C, 0x61, 0x2E, 0x8D, 0x47, 0xA3, 0x15, 0xF0}};
inline constexpr Guid kIidIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidIClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr Guid kIidIConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// How many reply bytes a post keeps: $PELLAM_MAX_REPLY_BYTES when it holds a positive whole number,
// else 64 MiB; never more than a 32-bit offset reaches. The reply length still counts every byte
// received, so a client sees when a reply was longer than what was kept.
inline constexpr int64_t kDefaultMaxReplyBytes = int64_t{64} << 20;
inline int64_t MaxReplyBytes() {
  const char* text = std::getenv("PELLAM_MAX_REPLY_BYTES");
  if (text == nullptr || *text == '\0') return kDefaultMaxReplyBytes;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (*end != '\0' || n <= 0) return kDefaultMaxReplyBytes;
  return n < INT32_MAX ? n : INT32_MAX;
}

inline constexpr char kProgId[] = "Pellam.AsyncCtl.1";
inline constexpr char kVersionIndependentProgId[] = "Pellam.AsyncCtl";
inline constexpr char kClassDescription[] = "AsyncCtl Class";
// Where registration puts the class in the registry stand-in; the library path is the default value
// of the class key's "InprocServer32" subkey.
inline constexpr char kClassesRoot[] = "HKEY_CLASSES_ROOT";
inline std::string ClassKey(const Guid& clsid) {
  return std::string(kClassesRoot) + "\\CLSID\\" + GuidText(clsid);
}

class IUnknown {
 public:
  virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HResult CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
  virtual HResult LockServer(int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// One blocking HTTP POST at a time. Texts go in as NUL-terminated byte strings; texts come out
// into the caller's buffer, cut to fit and always NUL-terminated, with *length set to the full
// length. Failures of a post never show as a result code: they are the ErrorMessage text.
class IAsyncCtl : public IUnknown {
 public:
  virtual HResult get_Version(int16_t* value) = 0;
  virtual HResult get_PostResult(char* buffer, int32_t size, int32_t* length) = 0;
  virtual HResult put_ServerName(const char* value) = 0;
  virtual HResult put_PostPage(const char* value) = 0;
  virtual HResult put_PostData(const char* value) = 0;
  virtual HResult PerformPost() = 0;
  virtual HResult get_ErrorMessage(char* buffer, int32_t size, int32_t* length) = 0;
  virtual HResult CleanUp() = 0;
  virtual HResult put_FileToSend(const char* value) = 0;
  virtual HResult PerformFilePost() = 0;
  virtual HResult get_ResultLength(int32_t* value) = 0;
  virtual HResult get_ResultByte(int16_t offset, int16_t* value) = 0;
  virtual HResult put_Secure(int16_t value) = 0;
  virtual HResult get_ResultData(int32_t offset, int16_t* value) = 0;

 protected:
  ~IAsyncCtl() = default;
};

class ISupportErrorInfo : public IUnknown {
 public:
  virtual HResult InterfaceSupportsErrorInfo(const Guid& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

class IConnectionPointContainer : public IUnknown {
 public:
  virtual HResult EnumConnectionPoints(void** enumerator) = 0;
  virtual HResult FindConnectionPoint(const Guid& iid, void** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// The module's entry points, found with dlsym under these names.
using DllGetClassObjectFn = HResult (*)(const Guid* clsid, const Guid* iid, void** object);
using DllRegisterServerFn = HResult (*)();
using DllCanUnloadNowFn = HResult (*)();
inline constexpr char kGetClassObjectName[] = "DllGetClassObject";

}  // namespace pellam

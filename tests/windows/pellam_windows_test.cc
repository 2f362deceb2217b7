// Pellam.dll as its Windows clients meet it: created through COM from its registration, posting
// over WinInet to the reference server on loopback (its name in $BRISKEN_DATAUP_SERVER, its data
// folder in $BRISKEN_DATAUP_DATA), and to small listeners of the test's own.
// winsock2.h before windows.h, and windows.h before the headers that need its types.
#include <winsock2.h>

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "httppost/pellam.h"
#include "pellam_lib.h"

namespace {

// A variable that is not set reads as "", so callers need only test for an empty string.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Widens byte by byte without a code page, so 0xE9 becomes U+00E9. Going through unsigned char
// prevents sign extension, which would make it 0xFFE9.
std::wstring Wide(const std::string& text) {
  std::wstring w;
  for (unsigned char c : text) w += static_cast<wchar_t>(c);
  return w;
}

// Keeps the low byte of each character, undoing Wide. The explicit length preserves embedded NULs
// and lets a null BSTR, whose length is 0, pass without being read.
std::string Narrow(const wchar_t* text, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(text[i]);
  return s;
}

std::string GuidText(REFGUID guid) {
  wchar_t text[40];
  int n = StringFromGUID2(guid, text, 40);
  // StringFromGUID2 counts the closing NUL: it returns 39 for the 38 characters of a braced GUID,
  // hence n - 1.
  return n > 0 ? Narrow(text, static_cast<size_t>(n - 1)) : "";
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One AsyncCtl created through COM as Brisken creates it: by class and interface identifier.
class Ctl {
 public:
  // A constructor cannot use ASSERT, so the result is kept for the fixture's SetUp to check. When
  // creation fails p_ stays null and the other methods must not be called.
  Ctl() {
    hr_ = CoCreateInstance(CLSID_AsyncCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IAsyncCtl,
                           reinterpret_cast<void**>(&p_));
  }
  ~Ctl() {
    if (p_ != nullptr) p_->Release();
  }
  Ctl(const Ctl&) = delete;
  Ctl& operator=(const Ctl&) = delete;

  HRESULT result() const { return hr_; }
  IAsyncCtl* operator->() { return p_; }

  // Sets the properties, performs the post and returns its error text. The perform call is
  // expected to return S_OK even when the post fails, so callers judge the outcome by the text,
  // "No Error" on success.
  std::string Post(const std::string& server, const std::string& page, const std::string& body,
                   const std::string* file = nullptr, short secure = 0) {
    Put(&IAsyncCtl::put_ServerName, server);
    Put(&IAsyncCtl::put_PostPage, page);
    p_->put_Secure(secure);
    Put(&IAsyncCtl::put_PostData, body);
    if (file != nullptr) {
      Put(&IAsyncCtl::put_FileToSend, *file);
      EXPECT_EQ(p_->PerformFilePost(), S_OK);
    } else {
      EXPECT_EQ(p_->PerformPost(), S_OK);
    }
    return Error();
  }
  std::string Error() {
    BSTR text = nullptr;
    EXPECT_EQ(p_->get_ErrorMessage(&text), S_OK);
    std::string s = Narrow(text, SysStringLen(text));
    // The string handed out belongs to the caller, so it is freed once copied.
    SysFreeString(text);
    return s;
  }
  LONG Length() {
    // Starting at -1 makes a getter that never wrote its result differ from a genuine 0; Data does
    // the same.
    LONG n = -1;
    p_->get_ResultLength(&n);
    return n;
  }
  short Data(LONG at) {
    short b = -1;
    p_->get_ResultData(at, &b);
    return b;
  }
  // Length counts bytes beyond the component's bound too, and those read as 0, so a reply over the
  // bound would come back padded with NULs.
  std::string Reply() {
    std::string r;
    for (LONG i = 0, n = Length(); i < n; ++i) r += static_cast<char>(Data(i));
    return r;
  }

 private:
  // Takes the setter as a member pointer so that all string properties share one allocate, call
  // and free sequence. The caller keeps ownership of an input BSTR, so it is freed here.
  // SysAllocString stops at the first NUL, so values must not contain one.
  void Put(HRESULT (STDMETHODCALLTYPE IAsyncCtl::*put)(BSTR), const std::string& value) {
    BSTR text = SysAllocString(Wide(value).c_str());
    EXPECT_EQ((p_->*put)(text), S_OK);
    SysFreeString(text);
  }

  HRESULT hr_ = E_FAIL;
  IAsyncCtl* p_ = nullptr;
};

// A loopback listener of the test's own: it answers one request with `answer` after reading the
// request whole, or (unless started) leaves its port unanswered.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the zeroed address, so the system picks a free one, and getsockname
    // reads it back for name().
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Listening starts in the constructor, so a client can connect before the thread in Answer
    // reaches accept.
    listen(fd_, 4);
    int len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() {
    // The thread uses fd_, so it is joined before the socket closes. The join waits for accept to
    // return, so a test that calls Answer must also connect.
    if (thread_.joinable()) thread_.join();
    Close();
  }
  void Answer(std::string answer) {
    thread_ = std::thread([this, answer] {
      SOCKET c = accept(fd_, nullptr, nullptr);
      std::string request;
      char buf[4096];
      // npos means the total length is not known yet, so the loop keeps reading until the headers
      // are complete.
      size_t want = std::string::npos;
      while (request.size() < want) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
        size_t end = request.find("\r\n\r\n");
        size_t cl = request.find("Content-Length: ");
        // cl < end accepts a Content-Length found within the headers and also rejects npos.
        if (want == std::string::npos && end != std::string::npos && cl < end) {
          // The blank line takes 4 bytes and "Content-Length: " takes 16. With the headers ending
          // at 80 and a length of 1, the request is whole at 85 bytes.
          want = end + 4 + std::stoul(request.substr(cl + 16));
        }
      }
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                          "\r\nConnection: close\r\n\r\n" + answer;
      // send may accept only part of the buffer, so the rest is offered again from where it
      // stopped.
      for (size_t sent = 0; sent < reply.size();) {
        int n = send(c, reply.data() + sent, static_cast<int>(reply.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      // Ends the stream after the data already queued, matching the "Connection: close" header.
      shutdown(c, SD_SEND);
      closesocket(c);
    });
  }
  void Close() {
    if (fd_ != INVALID_SOCKET) closesocket(fd_);
    // Marking the socket invalid makes a second Close, as from the destructor, do nothing. port_
    // is kept, so name() still gives the address where nobody listens now.
    fd_ = INVALID_SOCKET;
  }
  std::string name() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  SOCKET fd_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
};

// COM and Winsock are set up once for the suite, because ctl_ is created along with each test's
// fixture object, before SetUp runs. Each test therefore has a control of its own, released before
// the suite's teardown ends COM.
class PellamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  }
  static void TearDownTestSuite() {
    WSACleanup();
    CoUninitialize();
  }
  void SetUp() override {
    server_ = Env("BRISKEN_DATAUP_SERVER");
    ASSERT_FALSE(server_.empty()) << "run beside the reference server (with_dataup.sh)";
    ASSERT_EQ(ctl_.result(), S_OK) << "AsyncCtl is not registered";
  }

  // The transaction a file post belongs to.
  std::string BeginTransaction() {
    EXPECT_EQ(ctl_.Post(server_, "/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t"),
              "No Error");
    std::string reply = ctl_.Reply();
    // A braced GUID is 38 characters: 32 hex digits, 4 hyphens and 2 braces. A reply without a
    // brace gives "", so tests recognise success by the size.
    return reply.find('{') == std::string::npos ? "" : reply.substr(reply.find('{'), 38);
  }

  std::string WriteTempFile(const std::string& name, const std::string& bytes) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    std::string path =
        std::string(dir) + "pellam-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string server_;
  Ctl ctl_;
};

TEST_F(PellamTest, TheRegisteredClassIsTheOneLibpellamNames) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Pellam.AsyncCtl", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_AsyncCtl));
  // The left side comes from the type library's header and the right from libpellam's constants;
  // comparing text bridges their different GUID types.
  EXPECT_EQ(GuidText(CLSID_AsyncCtl), pellam::GuidText(pellam::kClsidAsyncCtl));
  EXPECT_EQ(GuidText(IID_IAsyncCtl), pellam::GuidText(pellam::kIidIAsyncCtl));
  EXPECT_EQ(GuidText(LIBID_PELLAMLib), pellam::GuidText(pellam::kLibidPellam));

  ISupportErrorInfo* info = nullptr;
  ASSERT_EQ(ctl_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IAsyncCtl), S_OK);
  info->Release();
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(
      ctl_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
      S_OK);
  IConnectionPoint* point = nullptr;
  // The control offers a connection point container, yet this lookup must find no event interface
  // and leave the pointer null.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point, nullptr);
  container->Release();
}

TEST_F(PellamTest, PostsAndReadsTheReplyThenCleansUp) {
  EXPECT_EQ(ctl_.Error(), "");  // nothing posted yet
  std::string txn = BeginTransaction();
  EXPECT_EQ(txn.size(), 38u);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(ctl_.Reply().rfind("Status:SUCCESS\tTransactionGUID:{", 0), 0u) << ctl_.Reply();
  short first = 0;
  ctl_->get_ResultByte(0, &first);
  EXPECT_EQ(first, 'S');
  ctl_->CleanUp();
  EXPECT_EQ(ctl_.Error(), "");
  EXPECT_EQ(ctl_.Length(), 0);
  // Offset 0 held 'S' before CleanUp and now lies past the end of an empty reply.
  EXPECT_EQ(ctl_.Data(0), 0);
}

// CR LF and 0x1A reach the server unchanged: the file is read in binary mode.
TEST_F(PellamTest, FilePostsStoreTheFileByteForByte) {
  const std::string txn = BeginTransaction();
  ASSERT_EQ(txn.size(), 38u);
  std::string pattern;
  // 251 does not divide a power of two, so blocks at such distances differ: the byte at 4096 is
  // 80, not 0. A block repeated or put in the wrong place would therefore show.
  for (int i = 0; i < 300000; ++i) pattern += static_cast<char>(i % 251);
  // Five bytes replace five, so the pattern remains 300000 bytes long.
  pattern.replace(100, 5, "\r\n\x1a\r\n");
  // Covers an empty file, one byte more than 4096, and the whole pattern.
  for (size_t size : {size_t{0}, size_t{4097}, pattern.size()}) {
    const std::string bytes = pattern.substr(0, size);
    const std::string path = WriteTempFile("up" + std::to_string(size), bytes);
    const std::string body =
        "FileName:f\tTransactionGUID:" + txn + "\tFileSize:" + std::to_string(size) + "\tFile:";
    ASSERT_EQ(ctl_.Post(server_, "/dataup/WriteFile.asp", body, &path), "No Error");
    const std::string reply = ctl_.Reply();
    ASSERT_EQ(reply.rfind("Status:SUCCESS\tLocation:", 0), 0u) << size << ": " << reply;
    // The prefix "Status:SUCCESS\tLocation:" is 24 characters, and one more is cut from the end: a
    // 30-character reply leaves 5 for the location.
    const std::string location = reply.substr(24, reply.size() - 25);
    EXPECT_EQ(ReadFileBytes(Env("BRISKEN_DATAUP_DATA") + "/files/" + location), bytes) << size;
    DeleteFileA(path.c_str());
  }
}

TEST_F(PellamTest, FailuresLeaveTheirTextAndAnEmptyReply) {
  Listener closed;
  closed.Close();   // nobody listens on its port any more
  Listener silent;  // takes connections (the system's backlog does) and never answers
  // Only the name without ".missing" is created, so opening this path fails.
  const std::string missing = WriteTempFile("gone", "") + ".missing";
  struct Case {
    const char* what;
    std::string server;
    const std::string* file;
    std::string error;
  } cases[] = {
      {"nobody listens", closed.name(), nullptr, "HttpSendRequestEx failed, error 12029"},
      {"bad server name", "host/evil?x=", nullptr, "InternetConnect failed, error 12005"},
      {"missing file", server_, &missing, "Cannot open file"},
      {"no answer", silent.name(), nullptr, "HttpEndRequest timeout"},
  };
  for (const Case& c : cases) {
    // Leaves a reply that is not empty in the control, so the zero length checked after the
    // failing post proves that the post cleared it.
    BeginTransaction();
    ASSERT_GT(ctl_.Length(), 0);
    // Short steps for the failing post alone: on a busy machine the server's own answer to the
    // transaction's post may take longer.
    ASSERT_EQ(_putenv_s("PELLAM_STEP_TIMEOUT_MS", "500"), 0);
    EXPECT_EQ(ctl_.Post(c.server, "/dataup/WriteFile.asp", "x", c.file), c.error) << c.what;
    // An empty value removes the variable, so the next BeginTransaction runs with the usual
    // timeout.
    _putenv_s("PELLAM_STEP_TIMEOUT_MS", "");
    EXPECT_EQ(ctl_.Length(), 0) << c.what;
  }
  // The next post is served normally.
  EXPECT_EQ(BeginTransaction().size(), 38u);
}

// Run against a server started with the faults this test names (see CMakeLists.txt): each step that
// stalls or breaks ends the post with its own text, and the next post is served normally.
TEST_F(PellamTest, FaultsNameTheStepThatFailed) {
  if (Env("BRISKEN_DATAUP_FAULTS").empty()) GTEST_SKIP() << "the server runs without faults";
  ASSERT_EQ(_putenv_s("PELLAM_STEP_TIMEOUT_MS", "500"), 0);
  // 64 << 20 is 67,108,864 bytes, enough that the body cannot simply vanish into buffers while the
  // server leaves it unread.
  const std::string big = WriteTempFile("big", std::string(64 << 20, 'b'));
  struct Case {
    const char* what;
    std::string page;
    const std::string* file;
    std::string error;
    bool whole;  // else the text starts with error
  } cases[] = {
      {"no answer", "/dataup/ReadMIE.asp", nullptr, "HttpEndRequest timeout", true},
      {"half an answer", "/dataup/ReadMIE.asp", nullptr, "InternetReadFileEx timeout", true},
      {"connection dropped mid-reply", "/dataup/ReadMIE.asp", nullptr,
       "InternetReadFileEx failed, error 12030", true},
      // Wine's WinInet writes without going pending, so the step fails rather than times out.
      {"body not read", "/dataup/WriteFile.asp", &big, "InternetWriteFile ", false},
  };
  // The first three cases send the same request and expect different failures, so their order must
  // match the order in which the server plays its faults.
  for (const Case& c : cases) {
    const std::string error = ctl_.Post(server_, c.page, "GUID:G\t", c.file);
    if (c.whole) {
      EXPECT_EQ(error, c.error) << c.what;
    } else {
      // Checks only the beginning, leaving open how the write step failed.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
    EXPECT_EQ(ctl_.Length(), 0) << c.what;
  }
  _putenv_s("PELLAM_STEP_TIMEOUT_MS", "");
  DeleteFileA(big.c_str());
  EXPECT_EQ(BeginTransaction().size(), 38u);
}

TEST_F(PellamTest, KeepsReplyBytesUpToTheBoundAndCountsThemAll) {
  ASSERT_EQ(_putenv_s("PELLAM_MAX_REPLY_BYTES", "65536"), 0);
  std::string answer(100000, 'm');
  // With a bound of 65536 the kept offsets are 0 to 65535, so this marker sits on the very edge.
  answer[65535] = 'L';  // the last byte kept
  Listener listener;
  listener.Answer(answer);
  EXPECT_EQ(ctl_.Post(listener.name(), "/big", "x"), "No Error");
  _putenv_s("PELLAM_MAX_REPLY_BYTES", "");
  // The length covers all the bytes received, not just the 65536 that were kept.
  EXPECT_EQ(ctl_.Length(), 100000);
  EXPECT_EQ(ctl_.Data(65535), 'L');
  // The first offset past the bound and a negative one both read as 0, without an error.
  EXPECT_EQ(ctl_.Data(65536), 0);
  EXPECT_EQ(ctl_.Data(-1), 0);
  short b = -1;
  // 32767 is the largest offset a short can carry, so later bytes are reachable only through
  // get_ResultData.
  ctl_->get_ResultByte(32767, &b);
  EXPECT_EQ(b, 'm');
}

std::string RegValue(HKEY hive, const std::string& key, const char* name = nullptr) {
  char value[MAX_PATH];
  DWORD size = sizeof value;
  if (RegGetValueA(hive, ("Software\\Classes\\" + key).c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return "<none>";
  }
  return value;
}

bool KeyExists(HKEY hive, const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(hive, ("Software\\Classes\\" + key).c_str(), 0, KEY_READ, &k) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(k);
  return true;
}

// DllRegisterServer writes the user's classes; unregistering removes only the class's own keys.
TEST(PellamModule, RegistersForTheUserAndUnregistersOnlyItsOwnKeys) {
  HMODULE dll = LoadLibraryA(PELLAM_DLL);
  ASSERT_NE(dll, nullptr);
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  // Going through void* avoids the compiler's warning about casting between unrelated function
  // types.
  auto reg = reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
  auto unreg = reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
  ASSERT_TRUE(reg != nullptr && unreg != nullptr);
  HKEY other = nullptr;
  // A neighbour under the same CLSID parent, made before registration, shows later whether
  // unregistering removed more than its own keys.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{OTHER}", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &other, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(other);

  ASSERT_EQ(reg(), S_OK);
  const std::string cls = "CLSID\\" + pellam::GuidText(pellam::kClsidAsyncCtl);
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(dll, path, MAX_PATH), 0u);
  // The registered path must be that of the module loaded here, which ties the entry to this DLL
  // and not to another copy.
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, cls + "\\InprocServer32"), path);
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, cls + "\\TypeLib"), GuidText(LIBID_PELLAMLib));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, cls + "\\Programmable"));
  // The name without a version points to the versioned one, which in turn leads to the class id.
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "Pellam.AsyncCtl\\CurVer"), "Pellam.AsyncCtl.1");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "Pellam.AsyncCtl.1\\CLSID"), GuidText(CLSID_AsyncCtl));
  // Where the type library's own registration goes is Wine's choice: it registers for every user.

  ASSERT_EQ(unreg(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, cls));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Pellam.AsyncCtl"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Pellam.AsyncCtl.1"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "CLSID\\{OTHER}"));
  // The machine's registration, which the other tests use, stays.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, cls));
  // Removes the neighbour key that the test itself added to the user's registry.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{OTHER}");
  FreeLibrary(dll);
}

}  // namespace

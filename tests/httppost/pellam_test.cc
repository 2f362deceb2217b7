// AsyncCtl over real HTTP on loopback: what goes on the wire, what comes back, and the text each
// kind of failure leaves in ErrorMessage.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "httppost/pellam.h"
#include "platform/registry.h"
#include "tests/support/dataup_server.h"
#include "tests/support/test_certificates.h"

namespace {

using brisken::testing::DataupServer;
using brisken::testing::TempDir;

// Loads the built library at run time and uses it as a client would, through its exported entry
// points, the class factory and IAsyncCtl. Ctl wraps one such object, and the fixture gives each
// of its tests a fresh one. Posts go either to a DataupServer, which acts on them and can be told
// to misbehave, or to a RawServer, which keeps the bytes as they arrived. Time and size limits are
// passed in environment variables, set before the post they concern and cleared afterwards. The
// module tests cover registration, unloading and aggregation and post nothing.
template <typename Fn = pellam::DllGetClassObjectFn>
Fn LoadEntry(const char* name) {
  // The static exists once for each Fn, but dlopen gives the same handle for a library that is
  // already loaded. It is never closed, so entry points stay valid for the whole run.
  static void* handle = dlopen(PELLAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

// One AsyncCtl, released when it goes.
class Ctl {
 public:
  // A failure at any step leaves p_ null, which ok() reports. The factory can be released at once,
  // as the object lives on without it.
  Ctl() {
    auto get = LoadEntry("DllGetClassObject");
    pellam::IClassFactory* factory = nullptr;
    if (get && get(&pellam::kClsidAsyncCtl, &pellam::kIidIClassFactory,
                   reinterpret_cast<void**>(&factory)) == pellam::kOk) {
      factory->CreateInstance(nullptr, pellam::kIidIAsyncCtl, reinterpret_cast<void**>(&p_));
      factory->Release();
    }
  }
  // Gives up the wrapper's own reference; the unload test counts on this being the last one.
  ~Ctl() {
    if (p_) p_->Release();
  }
  pellam::IAsyncCtl* operator->() { return p_; }
  bool ok() const { return p_ != nullptr; }

  // Fills in a request the way the client does and performs it.
  std::string Post(const std::string& server, const std::string& page, const std::string& body,
                   const char* file = nullptr, int16_t secure = 0) {
    // The request is put together from properties, so they must all be set before the perform
    // call. The outcome is read from ErrorMessage, where "No Error" means success.
    p_->put_ServerName(server.c_str());
    p_->put_PostPage(page.c_str());
    p_->put_Secure(secure);
    p_->put_PostData(body.c_str());
    // With a file, PostData is the text sent ahead of the file's bytes; without one it is the text
    // to post.
    if (file) {
      p_->put_FileToSend(file);
      p_->PerformFilePost();
    } else {
      p_->PerformPost();
    }
    return Error();
  }
  // The string ends at the first zero byte in buf, so this relies on the call terminating its
  // text; len is not used.
  std::string Error() {
    char buf[600];
    int32_t len = 0;
    p_->get_ErrorMessage(buf, sizeof buf, &len);
    return buf;
  }
  int32_t Length() {
    // Starts at -1 so that a call which leaves the output alone is not mistaken for an empty
    // reply.
    int32_t n = -1;
    p_->get_ResultLength(&n);
    return n;
  }
  // A reply byte comes back as 0 to 255, and 0 also stands for a position with nothing kept. The
  // -1 shows that the call wrote nothing.
  int16_t Data(int32_t at) {
    int16_t b = -1;
    p_->get_ResultData(at, &b);
    return b;
  }
  // Makes two calls for each byte, which suits short replies; the tests with large ones sample
  // single positions through Data instead.
  std::string Reply() {
    std::string r;
    for (int32_t i = 0; i < Length(); ++i) r += static_cast<char>(Data(i));
    return r;
  }

 private:
  pellam::IAsyncCtl* p_ = nullptr;
};

// A bare TCP listener: it either records one request and answers it, or never accepts at all.
class RawServer {
 public:
  // accept_one: accept one connection and answer `requests` requests on it, keeping it open.
  explicit RawServer(bool accept_one, std::string answer = "", int requests = 1) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one; getsockname then reads it back
    // for name().
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // From here on the kernel completes incoming connections by itself. A server that never
    // accepts can therefore be connected to, yet says nothing.
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The answer is captured by value because the thread goes on after the constructor's
    // parameters are gone.
    if (accept_one) thread_ = std::thread([this, answer, requests] { Serve(answer, requests); });
  }
  ~RawServer() {
    // Waits for Serve to finish, so a server built with accept_one must get its connection, or
    // accept would hold up the join.
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  std::string name() const { return "127.0.0.1:" + std::to_string(port_); }
  // Overwritten for each request, so it ends up holding the last one. It is filled before the
  // reply is sent; read it only after the reply has come back.
  std::string request;  // headers and body as received

 private:
  void Serve(const std::string& answer, int requests) {
    int c = accept(fd_, nullptr, nullptr);
    char buf[4096];
    // Bytes received but not yet used. It outlives one round because a read may also bring in the
    // start of the next request.
    std::string pending;
    for (int served = 0; served < requests; ++served) {
      // npos means that the length is not known yet, and it keeps the loop reading. With the blank
      // line found at 100 and a Content-Length of 24, want becomes 100 + 4 + 24 = 128.
      size_t want = std::string::npos;
      while (pending.size() < want) {
        if (want == std::string::npos) {
          size_t end = pending.find("\r\n\r\n");
          size_t cl = pending.find("Content-Length: ");
          // The header must lie before the blank line, so the same words inside a body are not
          // taken for it. The 16 added below is the length of "Content-Length: ".
          if (end != std::string::npos && cl != std::string::npos && cl < end) {
            want = end + 4 + std::stoul(pending.substr(cl + 16));
            // Back to the loop test without reading: the body may be complete already, and another
            // read would then block.
            continue;
          }
        }
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
      }
      // A request cut short is neither recorded nor answered.
      if (want == std::string::npos || pending.size() < want) break;
      request = pending.substr(0, want);
      pending.erase(0, want);
      // Only the last answer announces the close; the earlier ones leave the connection open for
      // another request.
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                          (served + 1 == requests ? "\r\nConnection: close" : "") + "\r\n\r\n" +
                          answer;
      (void)!write(c, reply.data(), reply.size());
    }
    close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class PellamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running on a null object.
    ASSERT_TRUE(ctl_.ok()) << dlerror();
    // A value inherited from the caller's environment would change the timing; TearDown clears
    // what a test set, even if that test stopped early.
    unsetenv("PELLAM_STEP_TIMEOUT_MS");
  }
  void TearDown() override { unsetenv("PELLAM_STEP_TIMEOUT_MS"); }
  Ctl ctl_;
  TempDir dir_;
};

TEST_F(PellamTest, SendsTextThenFileThenTrailerWithExactLengthAndNoContentType) {
  std::string file_bytes(10000, '\0');
  // The bytes run through 0 to 250, zero and the trailer's own value 4 among them, so content
  // treated as text would show. As 251 does not divide 4096, a misplaced block shows too: offset
  // 4096 holds 80, not 0.
  for (size_t i = 0; i < file_bytes.size(); ++i) file_bytes[i] = static_cast<char>(i % 251);
  std::string path = dir_.WriteFile("f.bin", file_bytes);
  RawServer raw(true, "Status:SUCCESS\t");
  EXPECT_EQ(ctl_.Post(raw.name(), "/dataup/WriteFile.asp", "FileName:x\tFile:", path.c_str()),
            "No Error");
  EXPECT_EQ(ctl_.Reply(), "Status:SUCCESS\t");

  // The body is the text, the file and a single closing byte 4, and Content-Length must cover all
  // three.
  const std::string body = "FileName:x\tFile:" + file_bytes + "\x04";
  size_t end = raw.request.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // Keeps the line end of the last header, so the searches for a whole header line also match that
  // one.
  std::string head = raw.request.substr(0, end + 2);
  EXPECT_EQ(raw.request.substr(end + 4), body);
  EXPECT_EQ(head.rfind("POST /dataup/WriteFile.asp HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
  EXPECT_NE(head.find("User-Agent: Pellam\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
}

TEST_F(PellamTest, KeepsTheConnectionOpenBetweenPosts) {
  // Bounds the wait if a post does open a second connection, which this listener would never
  // answer.
  setenv("PELLAM_STEP_TIMEOUT_MS", "2000", 1);
  // This listener takes one connection only: a post on a new connection would get no answer.
  RawServer raw(true, "Status:SUCCESS\t", 3);
  std::string path = dir_.WriteFile("chunk", "0123456789");
  for (int i = 0; i < 3; ++i) {
    // A new object for each post, so the open connection has to outlive the object that made it.
    Ctl ctl;
    ASSERT_EQ(ctl.Post(raw.name(), "/dataup/AppendToFile.asp", "Blob:", path.c_str()), "No Error")
        << "post " << i;
  }
  // This is the third request; being exact, it shows that no bytes of the earlier ones ran into
  // it.
  EXPECT_EQ(raw.request.substr(raw.request.find("\r\n\r\n") + 4), "Blob:0123456789\x04");
}

TEST_F(PellamTest, PostsAndReadsTheReplyThenCleansUp) {
  DataupServer server;
  ASSERT_TRUE(server.running());
  int16_t version = 0;
  ctl_->get_Version(&version);
  EXPECT_EQ(version, 304);
  EXPECT_EQ(ctl_.Error(), "");  // nothing posted yet

  EXPECT_EQ(ctl_.Post(server.server_name(), "/dataup/BeginAttachmentTransaction.asp",
                      "Code:BEGINTRANS\t"),
            "No Error");
  std::string reply = ctl_.Reply();
  EXPECT_EQ(reply.rfind("Status:SUCCESS\tTransactionGUID:{", 0), 0u) << reply;
  int16_t first = 0;
  ctl_->get_ResultByte(0, &first);
  EXPECT_EQ(first, 'S');

  // Message, length and bytes must all be cleared, and reading position 0 of the emptied reply
  // gives 0.
  ctl_->CleanUp();
  EXPECT_EQ(ctl_.Error(), "");
  EXPECT_EQ(ctl_.Length(), 0);
  EXPECT_EQ(ctl_.Data(0), 0);
}

TEST_F(PellamTest, FilePostsStoreTheFileAndAnEmptyFileStillSendsItsTrailer) {
  DataupServer server;
  ASSERT_TRUE(server.running());
  ctl_.Post(server.server_name(), "/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t");
  std::string reply = ctl_.Reply();
  // A GUID in braces has 38 characters: 32 digits, 4 hyphens and the 2 braces.
  std::string txn = reply.substr(reply.find('{'), 38);
  // Nothing, one byte, both sides of 4096, and a size that needs many blocks.
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{4097}, size_t{300000}}) {
    // Tabs also separate the fields of the message, so a file made of nothing else must still be
    // stored byte for byte.
    std::string bytes(size, '\t');
    std::string path = dir_.WriteFile("up" + std::to_string(size), bytes);
    std::string body =
        "FileName:f\tTransactionGUID:" + txn + "\tFileSize:" + std::to_string(size) + "\tFile:";
    ASSERT_EQ(ctl_.Post(server.server_name(), "/dataup/WriteFile.asp", body, path.c_str()),
              "No Error");
    reply = ctl_.Reply();
    ASSERT_EQ(reply.rfind("Status:SUCCESS\tLocation:", 0), 0u) << size << ": " << reply;
    // "Status:SUCCESS\tLocation:" is 24 characters long, and one more closes the reply: of 30
    // characters, the 5 from position 24 are the location.
    std::string loc = reply.substr(24, reply.size() - 25);
    EXPECT_EQ(brisken::testing::ReadFileBytes(server.data_dir() + "/files/" + loc), bytes);
  }
}

TEST_F(PellamTest, MissingFileIsCannotOpenFileWithAnEmptyReply) {
  DataupServer server;
  ctl_.Post(server.server_name(), "/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t");
  // Makes sure there is an old reply, so the length of 0 below shows that the failed post
  // discarded it.
  ASSERT_GT(ctl_.Length(), 0);
  EXPECT_EQ(
      ctl_.Post(server.server_name(), "/dataup/WriteFile.asp", "x", dir_.Sub("missing").c_str()),
      "Cannot open file");
  EXPECT_EQ(ctl_.Length(), 0);
}

TEST_F(PellamTest, KeepsAFiveMegabyteReplyWhole) {
  DataupServer server;
  std::string mie(5 << 20, '\0');
  for (size_t i = 0; i < mie.size(); ++i) mie[i] = static_cast<char>(i * 7 % 251);
  ASSERT_EQ(server.RunCommand("seed-mie", {"--guid", "G", "--file", dir_.WriteFile("mie", mie)}),
            0);
  ASSERT_EQ(ctl_.Post(server.server_name(), "/dataup/ReadMIE.asp", "GUID:G\t"), "No Error");
  const std::string head = "Status:SUCCESS\tExportSize:" + std::to_string(mie.size()) + "\tExport:";
  // The final 1 is the byte that closes the Export field.
  ASSERT_EQ(ctl_.Length(), static_cast<int32_t>(head.size() + mie.size() + 1));
  // Samples the start, offset 262144, the middle and the last byte. The expected values are made
  // unsigned because Data returns 0 to 255, while char may be negative.
  for (size_t i : {size_t{0}, size_t{262144}, mie.size() / 2, mie.size() - 1})
    EXPECT_EQ(ctl_.Data(static_cast<int32_t>(head.size() + i)), static_cast<uint8_t>(mie[i])) << i;
}

TEST_F(PellamTest, KeepsReplyBytesUpToTheSetLimitAndCountsThemAll) {
  setenv("PELLAM_MAX_REPLY_BYTES", "262144", 1);
  // Clears the variable even when an ASSERT leaves the test early; TearDown does not handle this
  // one.
  struct Reset {
    ~Reset() { unsetenv("PELLAM_MAX_REPLY_BYTES"); }
  } reset;
  DataupServer server;
  const std::string head = "Status:SUCCESS\tExportSize:300000\tExport:";
  std::string mie(300000, 'm');
  // The head is 40 characters long, so this is mie[262103], which arrives as reply byte 40 +
  // 262103 = 262143.
  mie[262143 - head.size()] = 'L';  // lands on the last reply byte that is kept
  ASSERT_EQ(server.RunCommand("seed-mie", {"--guid", "G", "--file", dir_.WriteFile("mie", mie)}),
            0);
  ASSERT_EQ(ctl_.Post(server.server_name(), "/dataup/ReadMIE.asp", "GUID:G\t"), "No Error");
  // The length counts the whole reply, 40 + 300000 + 1 = 300041, although only the first 262144
  // bytes can be read back.
  EXPECT_EQ(ctl_.Length(), static_cast<int32_t>(head.size() + 300000 + 1));
  EXPECT_EQ(ctl_.Data(262143), 'L');
  EXPECT_EQ(ctl_.Data(262144), 0);
  EXPECT_EQ(ctl_.Data(-1), 0);
  int16_t b = -1;
  // The ends of the 16-bit index: 32767 still reads a kept byte, and -32768 gives 0 instead of
  // wrapping round to 32768.
  ctl_->get_ResultByte(32767, &b);
  EXPECT_EQ(b, 'm');
  ctl_->get_ResultByte(-32768, &b);
  EXPECT_EQ(b, 0);
}

TEST_F(PellamTest, TransportFailuresNameTheirStep) {
  setenv("PELLAM_STEP_TIMEOUT_MS", "500", 1);
  // The number after each page counts requests to that page, so the three ReadMIE.asp faults fall
  // to the three cases that reach it, in table order. Moving a case would pair it with the wrong
  // fault; the post after the loop is the fourth and meets none. The stalls last well beyond the
  // step limit set above.
  DataupServer server({"--fault", "ReadMIE.asp:1:stall:5000", "--fault",
                       "ReadMIE.asp:2:stall-reply:5000", "--fault", "ReadMIE.asp:3:drop", "--fault",
                       "WriteFile.asp:1:stall-read:5000"});
  ASSERT_TRUE(server.running());
  // 64 MiB, far more than the socket buffers take in, so sending has to block once the server
  // stops reading.
  std::string big = dir_.WriteFile("big", std::string(64 << 20, 'b'));
  RawServer silent(false);
  int closed_port;
  {
    RawServer gone(false);
    closed_port = std::stoi(gone.name().substr(10));
  }
  struct Case {
    // Shown when the case fails, to tell which row it was.
    const char* what;
    std::string server, page;
    const char* file;
    int16_t secure;
    std::string error;
  } cases[] = {
      {"nobody listens", "127.0.0.1:" + std::to_string(closed_port), "/dataup/ReadMIE.asp", nullptr,
       0, "InternetConnect failed, error 12029"},
      {"bad server name", "host/evil?x=", "/dataup/ReadMIE.asp", nullptr, 0,
       "InternetConnect failed, error 12005"},
      {"no answer", server.server_name(), "/dataup/ReadMIE.asp", nullptr, 0,
       "HttpEndRequest timeout"},
      {"half an answer", server.server_name(), "/dataup/ReadMIE.asp", nullptr, 0,
       "InternetReadFileEx timeout"},
      {"connection dropped mid-reply", server.server_name(), "/dataup/ReadMIE.asp", nullptr, 0,
       "InternetReadFileEx failed, error 12030"},
      {"body not read", server.server_name(), "/dataup/WriteFile.asp", big.c_str(), 0,
       "InternetWriteFile timeout"},
      {"TLS handshake never answered", silent.name(), "/x", nullptr, 1, "InternetConnect timeout"},
  };
  for (const Case& c : cases) {
    // All cases share one ctl_, so each also shows that the failure before it left nothing behind.
    EXPECT_EQ(ctl_.Post(c.server, c.page, "GUID:G\t", c.file, c.secure), c.error) << c.what;
    // Holds for the half answer and the dropped connection as well: a partly received reply is not
    // kept.
    EXPECT_EQ(ctl_.Length(), 0) << c.what;
  }
  // The next post to the same server is served normally.
  EXPECT_EQ(ctl_.Post(server.server_name(), "/dataup/ReadMIE.asp", "GUID:G\t"), "No Error");
}

TEST_F(PellamTest, HttpsTrustsTheNamedAuthorityOnly) {
  brisken::testing::TestCertificates certs;
  ASSERT_TRUE(brisken::testing::MakeTestCertificates(dir_.path(), &certs));
  DataupServer server({"--tls-cert", certs.server_pem, "--tls-key", certs.server_key});
  ASSERT_TRUE(server.running());
  const char* old = getenv("CURL_CA_BUNDLE");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards old only
  // tells whether the variable was set at all.
  std::string saved = old ? old : "";

  setenv("CURL_CA_BUNDLE", certs.ca_pem.c_str(), 1);
  EXPECT_EQ(ctl_.Post(server.server_name(), "/dataup/BeginAttachmentTransaction.asp",
                      "Code:BEGINTRANS\t", nullptr, 1),
            "No Error");
  EXPECT_EQ(ctl_.Reply().rfind("Status:SUCCESS\t", 0), 0u);
  // Secure other than 1 is plain HTTP, which a TLS server does not answer.
  EXPECT_NE(ctl_.Post(server.server_name(), "/dataup/BeginAttachmentTransaction.asp",
                      "Code:BEGINTRANS\t", nullptr, 2),
            "No Error");

  // An authority that did not sign the server's certificate.
  TempDir other_dir;
  brisken::testing::TestCertificates other;
  ASSERT_TRUE(brisken::testing::MakeTestCertificates(other_dir.path(), &other));
  setenv("CURL_CA_BUNDLE", other.ca_pem.c_str(), 1);
  // Replaces the nine characters of 127.0.0.1. Connections stay open between posts, so a different
  // host name makes this post connect anew and check the certificate, instead of using the
  // connection already accepted above.
  EXPECT_EQ(ctl_.Post(server.server_name().replace(0, 9, "localhost"),
                      "/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t", nullptr, 1),
            "InternetConnect failed, error 12045");
  // Puts back the earlier value, or the absence of one, for the tests that follow.
  if (old) {
    setenv("CURL_CA_BUNDLE", saved.c_str(), 1);
  } else {
    unsetenv("CURL_CA_BUNDLE");
  }
}

TEST(PellamModule, RegistersTheClassAndUnregistersOnlyItsOwnKeys) {
  TempDir windir;
  // Set before the entry points are called, so the registration goes into the temporary folder's
  // registry.dat.
  setenv("BRISKEN_WINDIR", windir.path().c_str(), 1);
  auto reg_fn = LoadEntry<pellam::DllRegisterServerFn>("DllRegisterServer");
  auto unreg_fn = LoadEntry<pellam::DllRegisterServerFn>("DllUnregisterServer");
  ASSERT_TRUE(reg_fn && unreg_fn);
  brisken::platform::Registry reg(windir.Sub("registry.dat"));
  // A neighbour under the same parent key, which unregistering must leave alone.
  ASSERT_TRUE(reg.CreateKey("HKEY_CLASSES_ROOT\\CLSID\\{OTHER}"));
  ASSERT_EQ(reg_fn(), pellam::kOk);

  const std::string cls = pellam::ClassKey(pellam::kClsidAsyncCtl);
  char resolved[PATH_MAX];
  // The registered path is the resolved one, so the expected path is resolved in the same way.
  ASSERT_NE(realpath(PELLAM_LIBRARY_PATH, resolved), nullptr);
  // An empty value name stands for the key's default value.
  EXPECT_EQ(reg.GetValue(cls + "\\InprocServer32", ""), std::string(resolved));
  EXPECT_EQ(reg.GetValue(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(reg.GetValue(cls + "\\ProgID", ""), "Pellam.AsyncCtl.1");
  EXPECT_EQ(reg.GetValue("HKEY_CLASSES_ROOT\\Pellam.AsyncCtl\\CurVer", ""), "Pellam.AsyncCtl.1");
  EXPECT_EQ(reg.GetValue("HKEY_CLASSES_ROOT\\Pellam.AsyncCtl.1\\CLSID", ""),
            pellam::GuidText(pellam::kClsidAsyncCtl));
  EXPECT_TRUE(reg.KeyExists(cls + "\\Programmable"));

  ASSERT_EQ(unreg_fn(), pellam::kOk);
  EXPECT_FALSE(reg.KeyExists(cls));
  EXPECT_FALSE(reg.KeyExists("HKEY_CLASSES_ROOT\\Pellam.AsyncCtl"));
  EXPECT_TRUE(reg.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\{OTHER}"));
  unsetenv("BRISKEN_WINDIR");
}

TEST(PellamModule, FactoryAnswersOnlyItsClassAndTheModuleUnloadsWhenIdle) {
  auto get = LoadEntry("DllGetClassObject");
  auto can_unload = LoadEntry<pellam::DllCanUnloadNowFn>("DllCanUnloadNow");
  ASSERT_TRUE(get && can_unload);
  void* out = nullptr;
  // An interface id passed where a class id belongs serves as a class the library does not know.
  EXPECT_EQ(get(&pellam::kIidIAsyncCtl, &pellam::kIidIClassFactory, &out),
            pellam::kClassNotAvailable);
  // Needs each object made earlier in this process to have been released.
  EXPECT_EQ(can_unload(), pellam::kOk);
  {
    Ctl ctl;
    EXPECT_EQ(can_unload(), pellam::kFalse);
    void* sei = nullptr;
    // A successful QueryInterface adds a reference; without the Release calls below, the object
    // would outlive the block and the last check would fail.
    ASSERT_EQ(ctl->QueryInterface(pellam::kIidISupportErrorInfo, &sei), pellam::kOk);
    auto* info = static_cast<pellam::ISupportErrorInfo*>(sei);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(pellam::kIidIAsyncCtl), pellam::kOk);
    info->Release();
    void* cpc = nullptr;
    ASSERT_EQ(ctl->QueryInterface(pellam::kIidIConnectionPointContainer, &cpc), pellam::kOk);
    auto* container = static_cast<pellam::IConnectionPointContainer*>(cpc);
    // Starts out non-null, so the null afterwards shows that the failing call cleared it.
    void* point = &out;
    EXPECT_EQ(container->FindConnectionPoint(pellam::kIidAsyncCtlEvents, &point),
              pellam::kNoConnection);
    EXPECT_EQ(point, nullptr);
    container->Release();
  }
  EXPECT_EQ(can_unload(), pellam::kOk);
}

}  // namespace

namespace {

// An object that aggregates AsyncCtl and exposes its IAsyncCtl as its own.
class Outer final : public pellam::IUnknown {
 public:
  pellam::HResult QueryInterface(const pellam::Guid& iid, void** object) override {
    // Only the identity interface is answered here; the rest comes from the inner object, whose
    // references are then counted on this one.
    if (iid == pellam::kIidIUnknown) {
      *object = this;
      AddRef();
      return pellam::kOk;
    }
    return inner->QueryInterface(iid, object);
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  // Only counts and never deletes, since the object lives on the test's stack.
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }

  pellam::IUnknown* inner = nullptr;
  // Starts at 1 for the test's own hold.
  int refs = 1;
};

TEST(PellamModule, AnAggregatedObjectDelegatesToItsOuterObject) {
  auto get = LoadEntry("DllGetClassObject");
  auto can_unload = LoadEntry<pellam::DllCanUnloadNowFn>("DllCanUnloadNow");
  pellam::IClassFactory* factory = nullptr;
  ASSERT_EQ(
      get(&pellam::kClsidAsyncCtl, &pellam::kIidIClassFactory, reinterpret_cast<void**>(&factory)),
      pellam::kOk);
  Outer outer;
  void* out = nullptr;
  // An aggregated object may be created only by asking for IUnknown, so asking for IAsyncCtl must
  // be refused.
  EXPECT_EQ(factory->CreateInstance(&outer, pellam::kIidIAsyncCtl, &out), pellam::kNoAggregation);
  ASSERT_EQ(
      factory->CreateInstance(&outer, pellam::kIidIUnknown, reinterpret_cast<void**>(&outer.inner)),
      pellam::kOk);
  EXPECT_EQ(outer.refs, 1);  // the inner object does not hold its outer object

  pellam::IAsyncCtl* ctl = nullptr;
  ASSERT_EQ(outer.QueryInterface(pellam::kIidIAsyncCtl, reinterpret_cast<void**>(&ctl)),
            pellam::kOk);
  // The pointer belongs to the inner object, yet its reference is counted on the outer one: 1
  // becomes 2.
  EXPECT_EQ(outer.refs, 2);
  int16_t version = 0;
  ctl->get_Version(&version);
  EXPECT_EQ(version, 304);
  void* identity = nullptr;
  ASSERT_EQ(ctl->QueryInterface(pellam::kIidIUnknown, &identity), pellam::kOk);
  // Asked for its identity, the inner object must name the outer one, so that both appear as a
  // single object. This adds a third reference.
  EXPECT_EQ(identity, static_cast<pellam::IUnknown*>(&outer));
  // Gives back the identity reference, 3 to 2; the release through ctl then also lands on the
  // outer object, 2 to 1.
  outer.Release();
  ctl->Release();
  EXPECT_EQ(outer.refs, 1);

  EXPECT_EQ(can_unload(), pellam::kFalse);
  // Ends the inner object through its own count, which is separate from the outer one's.
  outer.inner->Release();
  // True although the factory is still held: a live factory does not keep the module loaded.
  EXPECT_EQ(can_unload(), pellam::kOk);
  factory->Release();
}

}  // namespace

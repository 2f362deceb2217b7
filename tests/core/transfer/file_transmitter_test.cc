// Sending files whole and in chunks to the reference server: the requests made, the bytes stored
// and the messages left when something fails.
#include "core/transfer/file_transmitter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "platform/fs.h"
#include "tests/core/transfer/poster_fixture.h"
#include "tests/support/dataup_server.h"

namespace brisken::transfer {
namespace {

using testing::DataupServer;
using testing::ReadFileBytes;

// The i / 256 term shifts each block of 256 bytes by one, so neighbouring blocks differ: byte 0 is
// 0 and byte 256 is 1. Byte 32768 is 128, so a first chunk stored in place of the second would
// show in the comparison.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 256) % 256);
  return bytes;
}

// Posts go through recording_ to a running server, so a test can check both the requests made and
// the bytes stored. Connect has to succeed before tx_ or txn_ is used.
class FileTransmitterTest : public PosterTest {
 protected:
  // Starts a transaction on server and returns a transmitter posting there.
  void Connect(DataupServer& server) {
    ASSERT_TRUE(server.running());
    http_ = std::make_unique<clsComm>(Pump(), recording_.get());
    http_->ServerName = server.server_name();
    http_->PostPage = kBeginAttachmentTransactionPage;
    std::string message;
    ASSERT_TRUE(http_->SendData(BeginAttachmentTransactionBody(), &message)) << message;
    // The server's answer names the transaction, and each TransmitFile call in these tests on that
    // server passes it on.
    txn_ = FieldValue(http_->Response, "TransactionGUID");
    tx_ = std::make_unique<FileTransmitter>(*http_, state_.session_folder, true);
    // Drops the post that began the transaction, so the tests count file requests only.
    recording_->posts.clear();
  }
  // (page, CurrSize, BlobSize or FileSize) of each recorded post.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const RecordedPost& p : recording_->posts) {
      // A WriteFile request states its size as FileSize, an append as BlobSize.
      std::string size = FieldValue(p.body, p.page == kWriteFilePage ? "FileSize" : "BlobSize");
      std::string curr = FieldValue(p.body, "CurrSize");
      // substr(8) cuts the folder prefix from the page. An append of 1 byte after 32768 reads
      // "AppendToFile.asp 32768+1"; a request without CurrSize shows the size alone.
      out.push_back(p.page.substr(8) + " " + (curr.empty() ? "" : curr + "+") + size);
    }
    return out;
  }

  std::unique_ptr<clsComm> http_;
  // Posts through http_, so a later change of http_->ServerName redirects it. Being declared after
  // http_, it is also destroyed first.
  std::unique_ptr<FileTransmitter> tx_;
  std::string txn_;
};

// A chunk holds 32768 bytes. The first goes by WriteFile and the others by AppendToFile, whose
// CurrSize is the count already sent. A file of exactly 32768 needs no append, one byte more needs
// an append of 1, and 100000 is three full chunks (98304) plus 1696.
TEST_F(FileTransmitterTest, ChunkBoundaries) {
  struct Case {
    size_t size;
    std::vector<std::string> requests;
  } cases[] = {
      {1, {"WriteFile.asp 1"}},
      {32768, {"WriteFile.asp 32768"}},
      {32769, {"WriteFile.asp 32768", "AppendToFile.asp 32768+1"}},
      {100000,
       {"WriteFile.asp 32768", "AppendToFile.asp 32768+32768", "AppendToFile.asp 65536+32768",
        "AppendToFile.asp 98304+1696"}},
  };
  DataupServer server;
  Connect(server);
  for (const Case& c : cases) {
    recording_->posts.clear();
    // Starts the count at zero for each size, so the check below is about this file alone.
    tx_->BytesDone = 0;
    std::string bytes = Pattern(c.size);
    TransmitSource step{dir_.WriteFile("photo.JPG", bytes), static_cast<int64_t>(c.size)};
    std::string message, location;
    ASSERT_TRUE(tx_->TransmitFile("{G}.JPG", step, &message, &location, txn_))
        << c.size << ": " << message;
    EXPECT_EQ(Requests(), c.requests) << c.size;
    EXPECT_EQ(tx_->BytesDone, static_cast<int64_t>(c.size));
    EXPECT_EQ(ReadFileBytes(server.data_dir() + "/files/" + location), bytes) << c.size;
    // The chunk file is overwritten each time and ends up holding the last chunk. Subtracting 1
    // keeps exact multiples right: 32768 gives offset 0, the whole file, where plain division
    // would give 32768 and an empty string. For 100000 the offset is 3 * 32768 = 98304.
    EXPECT_EQ(ReadFileBytes(state_.session_folder + "/Chunks/Chunk.JPG"),
              bytes.substr((c.size - 1) / 32768 * 32768));
  }
}

// Uses the size that takes four requests when chunked, so a single WriteFile shows that the switch
// took effect.
TEST_F(FileTransmitterTest, WithChunkingOffTheFileGoesWholeInOneRequest) {
  DataupServer server;
  Connect(server);
  tx_->chunk_files = false;
  std::string bytes = Pattern(100000);
  TransmitSource step{dir_.WriteFile("doc.pdf", bytes), 100000};
  std::string message, location;
  ASSERT_TRUE(tx_->TransmitFile("{G}.pdf", step, &message, &location, txn_)) << message;
  EXPECT_EQ(Requests(), std::vector<std::string>{"WriteFile.asp 100000"});
  EXPECT_EQ(tx_->BytesDone, 100000);
  EXPECT_EQ(ReadFileBytes(server.data_dir() + "/files/" + location), bytes);
}

TEST_F(FileTransmitterTest, AFailedThirdAppendEndsTheTransferAndKeepsTheCount) {
  // The fault names the page, which call to it fails, the kind of failure and the text the server
  // answers with.
  DataupServer server({"--fault", "AppendToFile.asp:3:fail:Disk is full"});
  Connect(server);
  TransmitSource step{dir_.WriteFile("big.bin", Pattern(200000)), 200000};
  std::string message, location;
  EXPECT_FALSE(tx_->TransmitFile("{G}.bin", step, &message, &location, txn_));
  EXPECT_EQ(message, "Append Error: Disk is full");
  // WriteFile and two appends got through, which makes 98304 bytes; the refused third append adds
  // nothing.
  EXPECT_EQ(tx_->BytesDone, 3 * 32768);
  EXPECT_EQ(recording_->posts.size(), 4u);  // a refusal by the server is not retried
}

// The size is given as 100000, but the file is cut to 40000 once 32768 bytes have gone. Only 7232
// bytes remain where a full chunk is due, so the transfer stops instead of sending a short chunk.
// Truncating again on a later progress call would change nothing.
TEST_F(FileTransmitterTest, ASourceThatShrinksMidTransferEndsItWithTransmitError) {
  DataupServer server;
  Connect(server);
  const std::string path = dir_.WriteFile("growing.log", Pattern(100000));
  // After the first chunk has gone, something else cuts the file short.
  tx_->clsHTTP_Progress = [&](int16_t) { ASSERT_EQ(::truncate(path.c_str(), 40000), 0); };
  std::string message, location;
  EXPECT_FALSE(tx_->TransmitFile("r", {path, 100000}, &message, &location, txn_));
  EXPECT_EQ(message, "Transmit Error:the file became shorter while it was being sent");
  EXPECT_EQ(tx_->BytesDone, 32768);
}

// Three failures in a row on one transmitter: a refusal passes on the server's text, an answer
// without a status leaves the message empty, and a failed connection gives the poster's own error
// text.
TEST_F(FileTransmitterTest, ServerRefusalsAndTransportFailuresGiveTheirMessages) {
  DataupServer server(
      {"--fault", "WriteFile.asp:1:fail:No space", "--fault", "WriteFile.asp:2:nostatus"});
  Connect(server);
  tx_->chunk_files = false;
  TransmitSource step{dir_.WriteFile("a.bin", "abc"), 3};
  std::string message, location;
  EXPECT_FALSE(tx_->TransmitFile("{G}", step, &message, &location, txn_));
  EXPECT_EQ(message, "No space");
  // The second WriteFile request meets the second fault. The message must be replaced, since it
  // still holds "No space" from the call before.
  EXPECT_FALSE(tx_->TransmitFile("{G}", step, &message, &location, txn_));
  EXPECT_EQ(message, "");
  EXPECT_EQ(tx_->BytesDone, 0);

  tx_->chunk_files = true;
  // Nothing is expected to listen on port 1, so the connection is refused before the server can
  // answer.
  http_->ServerName = "127.0.0.1:1";
  EXPECT_FALSE(tx_->TransmitFile("{G}", step, &message, &location, txn_));
  EXPECT_EQ(message, "InternetConnect failed, error 12029");
}

// The source is checked before the chunk folder, and both before the first post. Missing and empty
// files give the same message with chunking on or off.
TEST_F(FileTransmitterTest, MissingEmptyOrUnchunkableSourcesAreRefusedBeforeAnyRequest) {
  DataupServer server;
  Connect(server);
  std::string message, location;
  for (bool chunked : {true, false}) {
    tx_->chunk_files = chunked;
    EXPECT_FALSE(tx_->TransmitFile("r", {dir_.Sub("none"), 5}, &message, &location, txn_));
    EXPECT_EQ(message, kFileNotFound);
    EXPECT_FALSE(
        tx_->TransmitFile("r", {dir_.WriteFile("empty", ""), 0}, &message, &location, txn_));
    EXPECT_EQ(message, kFileNotFound);
  }
  tx_->chunk_files = true;
  // A plain file stands where the session folder should be, so no Chunks folder can be made under
  // it. The source itself is valid here, which leaves the folder as the only cause.
  tx_->session_folder = dir_.WriteFile("not-a-folder", "x");
  EXPECT_FALSE(tx_->TransmitFile("r", {dir_.WriteFile("a", "a"), 1}, &message, &location, txn_));
  EXPECT_EQ(message, kNoChunkDirectory);
  EXPECT_TRUE(recording_->posts.empty());
}

TEST_F(FileTransmitterTest, ChunkFilesAreNamedByTheSourcesOwnExtension) {
  // Needs no server, because preparing the folder and writing chunk files post nothing.
  clsComm http(Pump(), recording_.get());
  FileTransmitter tx(http, state_.session_folder, true);
  std::string folder = tx.PrepareChunkDirectory();
  ASSERT_EQ(folder, state_.session_folder + "/Chunks/");
  ASSERT_EQ(tx.WriteChunkFile(folder, "1", ".JPG"), folder + "Chunk.JPG");
  // The same extension gives the same name, and the new bytes replace the old ones instead of
  // being added after them.
  EXPECT_EQ(tx.WriteChunkFile(folder, "22", ".JPG"), folder + "Chunk.JPG");
  EXPECT_EQ(ReadFileBytes(folder + "Chunk.JPG"), "22");
  EXPECT_EQ(tx.WriteChunkFile(folder, "3", ""), folder + "Chunk");
  EXPECT_EQ(tx.PrepareChunkDirectory(), folder);  // empties the folder
  EXPECT_FALSE(platform::FileSizeOf(folder + "Chunk.JPG").has_value());
  // A folder that does not exist makes the write fail, which is reported as an empty path.
  EXPECT_EQ(tx.WriteChunkFile(dir_.Sub("no/such/"), "x", ".a"), "");

  // A dot in a folder name is no extension.
  DataupServer server;
  Connect(server);
  TransmitSource step{dir_.WriteFile("v1.2/README", "plain"), 5};
  std::string message, location;
  ASSERT_TRUE(tx_->TransmitFile("r", step, &message, &location, txn_)) << message;
  EXPECT_EQ(ReadFileBytes(state_.session_folder + "/Chunks/Chunk"), "plain");
}

}  // namespace
}  // namespace brisken::transfer

namespace brisken::transfer {
namespace {

// A poster that answers every request with success at once, for byte counts no test should send
// over the wire: it keeps only the last body.
class AcceptingCtl final : public pellam::IAsyncCtl {
 public:
  pellam::HResult QueryInterface(const pellam::Guid&, void**) override {
    return pellam::kNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  // The new count is kept in a local because refs_ no longer exists after delete this.
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  pellam::HResult get_Version(int16_t*) override { return pellam::kOk; }
  pellam::HResult get_PostResult(char*, int32_t, int32_t*) override { return pellam::kOk; }
  pellam::HResult put_ServerName(const char*) override { return pellam::kOk; }
  pellam::HResult put_PostPage(const char*) override { return pellam::kOk; }
  // Copies the body into the factory's string, so it can be read after this object is released.
  // last_body_ must be set before the first call.
  pellam::HResult put_PostData(const char* v) override {
    *last_body_ = v;
    return pellam::kOk;
  }
  pellam::HResult PerformPost() override { return pellam::kOk; }
  // Reports that no error occurred; the length of 8 leaves out the terminating null.
  pellam::HResult get_ErrorMessage(char* b, int32_t s, int32_t* l) override {
    std::snprintf(b, static_cast<size_t>(s), "No Error");
    *l = 8;
    return pellam::kOk;
  }
  pellam::HResult CleanUp() override { return pellam::kOk; }
  pellam::HResult put_FileToSend(const char*) override { return pellam::kOk; }
  // Succeeds without opening the file, so a whole-file post of more than 2 GiB costs nothing.
  pellam::HResult PerformFilePost() override { return pellam::kOk; }
  pellam::HResult get_ResultLength(int32_t* v) override {
    *v = static_cast<int32_t>(kReply.size());
    return pellam::kOk;
  }
  pellam::HResult get_ResultByte(int16_t, int16_t* v) override {
    *v = 0;
    return pellam::kOk;
  }
  pellam::HResult put_Secure(int16_t) override { return pellam::kOk; }
  // Hands out kReply one byte per offset, up to the length from get_ResultLength. The cast to
  // unsigned char keeps a byte above 127 from turning negative.
  pellam::HResult get_ResultData(int32_t o, int16_t* v) override {
    *v = static_cast<unsigned char>(kReply[static_cast<size_t>(o)]);
    return pellam::kOk;
  }

  std::string* last_body_ = nullptr;

 private:
  // One reply serves both WriteFile and AppendToFile: it carries a success status and a location.
  static inline const std::string kReply = "Status:SUCCESS\tLocation:L\t";
  // Starts at one, the reference that belongs to whoever called Create.
  std::atomic<uint32_t> refs_{1};
};

// Owns the string its controls write to, so it has to outlive them.
class AcceptingFactory : public AsyncCtlFactory {
 public:
  pellam::IAsyncCtl* Create(std::string*) override {
    auto* ctl = new AcceptingCtl();
    ctl->last_body_ = &last_body;
    return ctl;
  }
  std::string last_body;
};

// The size is 2147483653, beyond the 2147483647 that a signed 32-bit integer can hold, so a
// narrowed count would show as a wrong number. It is sent whole first, then in chunks.
TEST(FileTransmitterLarge, CountsPast2GiB) {
  testing::TempDir dir;
  testing::FakeEnv env(dir.path());
  const int64_t size = (int64_t{1} << 31) + 5;  // sparse: no disk is used
  const std::string path = dir.Sub("huge.bin");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);

  AcceptingFactory factory;
  clsComm http([&env] { env.ProcessPendingEvents(); }, &factory);
  FileTransmitter tx(http, dir.path(), false);
  std::string message, location;
  ASSERT_TRUE(tx.TransmitFile("r", {path, size}, &message, &location, "{T}")) << message;
  EXPECT_EQ(FieldValue(factory.last_body, "FileSize"), "2147483653");
  EXPECT_EQ(tx.BytesDone, size);

  tx.BytesDone = 0;
  tx.chunk_files = true;
  ASSERT_TRUE(tx.TransmitFile("r", {path, size}, &message, &location, "{T}")) << message;
  // 2147483648 bytes are exactly 65536 full chunks, so the last append starts there and carries
  // the remaining 5.
  EXPECT_EQ(FieldValue(factory.last_body, "CurrSize"), "2147483648");
  EXPECT_EQ(FieldValue(factory.last_body, "BlobSize"), "5");
  EXPECT_EQ(tx.BytesDone, size);
}

}  // namespace
}  // namespace brisken::transfer

// The request poster over real HTTP against the reference server.
#include "core/transfer/cls_comm.h"

#include <gtest/gtest.h>

#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "tests/core/transfer/poster_fixture.h"
#include "tests/support/dataup_server.h"

namespace brisken::transfer {
namespace {

using testing::DataupServer;

// Builds posters whose requests pass through recording_, so a test can count the attempts and read
// each body, while progress reports collect in progress_ over all requests of one test.
class ClsCommTest : public PosterTest {
 protected:
  clsComm Poster(const std::string& server) {
    clsComm http(Pump(), recording_.get());
    http.ServerName = server;
    // The callback holds the fixture and not the local poster, so it stays valid when http is
    // returned by value.
    http.Progress = [this](int16_t p) { progress_.push_back(p); };
    return http;
  }
  // A loopback port nobody listens on.
  std::string Unreachable() {
    // The server takes a port and gives it up again when gone is destroyed on return, after the
    // name has been built, so a connection to that name finds no listener.
    DataupServer gone;
    return gone.server_name();
  }
  std::vector<int16_t> progress_;
};

TEST_F(ClsCommTest, SendDataFillsResponseAndReportsProgress) {
  DataupServer server;
  ASSERT_TRUE(server.running());
  clsComm http = Poster(server.server_name());
  http.PostPage = kBeginAttachmentTransactionPage;
  std::string message;
  ASSERT_TRUE(http.SendData(BeginAttachmentTransactionBody(), &message)) << message;
  EXPECT_EQ(message, "OK");
  EXPECT_EQ(FieldValue(http.Response, "Status"), "SUCCESS");
  // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38.
  EXPECT_EQ(FieldValue(http.Response, "TransactionGUID").size(), 38u);
  EXPECT_EQ(progress_, (std::vector<int16_t>{12, 100}));
}

TEST_F(ClsCommTest, FileRequestsTryFourTimesTextRequestsOnceAndKeepTheLastReply) {
  clsComm http = Poster(Unreachable());
  http.Response = "earlier reply";
  http.PostPage = kWriteFilePage;
  http.FileToSend = dir_.WriteFile("a.jpg", "jpeg");
  std::string message;
  EXPECT_FALSE(http.SendFile("{G}.jpg", &message, "{T}"));
  EXPECT_EQ(message, "InternetConnect failed, error 12029");
  EXPECT_EQ(recording_->posts.size(), 4u);
  // FileSize is the length of "jpeg". The recorded body ends at "File:", so the file's own bytes
  // are not part of it.
  EXPECT_EQ(recording_->posts[0].body, "FileName:{G}.jpg\tTransactionGUID:{T}\tFileSize:4\tFile:");
  EXPECT_EQ(http.Response, "earlier reply");
  // Four attempts report 12 only once, and 100 is not reported without a reply.
  EXPECT_EQ(progress_, std::vector<int16_t>{12});

  recording_->posts.clear();
  EXPECT_FALSE(http.AppendFileOnServer("L", http.FileToSend, 32768, &message, "{T}"));
  EXPECT_EQ(recording_->posts.size(), 4u);
  EXPECT_EQ(recording_->posts[0].body,
            "sLocation:L\tTransactionGUID:{T}\tCurrSize:32768\tBlobSize:4\tBlob:");

  recording_->posts.clear();
  EXPECT_FALSE(http.SendData("GUID:x\t", &message));
  EXPECT_EQ(recording_->posts.size(), 1u);
  EXPECT_EQ(message, "InternetConnect failed, error 12029");
}

TEST_F(ClsCommTest, AFailedAttemptIsRetriedAndTheRetrySucceeds) {
  // The fault drops the first WriteFile.asp request only, so the transaction can begin undisturbed
  // and the file goes through on the second attempt.
  DataupServer server({"--fault", "WriteFile.asp:1:drop"});
  clsComm http = Poster(server.server_name());
  http.PostPage = kBeginAttachmentTransactionPage;
  std::string message;
  ASSERT_TRUE(http.SendData(BeginAttachmentTransactionBody(), &message));
  // Must be read before SendFile, whose reply replaces Response.
  std::string txn = FieldValue(http.Response, "TransactionGUID");
  http.PostPage = kWriteFilePage;
  http.FileToSend = dir_.WriteFile("a.bin", "bytes");
  ASSERT_TRUE(http.SendFile("{G}.bin", &message, txn)) << message;
  EXPECT_EQ(http.attempts(), 2);
  EXPECT_EQ(FieldValue(http.Response, "Status"), "SUCCESS");
}

TEST_F(ClsCommTest, ExportWithTabBytesArrivesWholeAndAnOversizedReplyIsRefused) {
  DataupServer server;
  std::string envelope;
  // Cycles through all 256 byte values, so the export holds zero bytes, line ends and tabs, which
  // also separate the protocol's fields.
  for (int i = 0; i < 1000; ++i) envelope += static_cast<char>(i % 256);
  ASSERT_EQ(
      server.RunCommand("seed-assignment", {"--guid", "{A}", "--part",
                                            "EMSEnvelope=" + dir_.WriteFile("env", envelope)}),
      0);
  ASSERT_EQ(server.RunCommand("seed-mie", {"--guid", "{BIG}", "--file",
                                           dir_.WriteFile("big", std::string(300000, 'x'))}),
            0);
  clsComm http = Poster(server.server_name());
  http.PostPage = kReadAssignmentExportPage;
  std::string message, data;
  ASSERT_TRUE(http.SendData(ReadAssignmentExportBody("{A}", "EMSEnvelope"), &message));
  ASSERT_TRUE(ReadExport(http.Response, kReadAssignmentExportPage, &data, &message)) << message;
  EXPECT_EQ(data, envelope);

  http.PostPage = kReadMIEPage;
  ASSERT_TRUE(http.SendData(ReadMIEBody("{BIG}"), &message)) << message;
  ASSERT_TRUE(ReadExport(http.Response, kReadMIEPage, &data, &message)) << message;
  EXPECT_EQ(data, std::string(300000, 'x'));

  const std::string before = http.Response;
  // The limit of 256 KiB is below the 300,000 bytes just read without trouble. It is set for the
  // whole process, so it is removed right after the one request it is meant for.
  setenv("PELLAM_MAX_REPLY_BYTES", "262144", 1);
  EXPECT_FALSE(http.SendData(ReadMIEBody("{BIG}"), &message));
  unsetenv("PELLAM_MAX_REPLY_BYTES");
  // 300041 is the 300000 data bytes and 41 bytes of reply around them.
  EXPECT_EQ(message, "Reply too large: 300041 bytes, at most 262144 can be read");
  EXPECT_EQ(http.Response, before);  // the earlier reply stays
}

TEST_F(ClsCommTest, AClassThatCannotBeCreatedFailsTheRequestWithTheReason) {
  platform::Registry empty(dir_.Sub("empty.dat"));
  // The poster gets only the factory's address, so the factory is declared first and outlives it.
  RegisteredAsyncCtlFactory unregistered(empty);
  clsComm http(Pump(), &unregistered);
  std::string message;
  EXPECT_FALSE(http.SendData("x", &message));
  EXPECT_EQ(message, "Class not registered");

  platform::Registry broken(dir_.Sub("broken.dat"));
  const std::string key = pellam::ClassKey(pellam::kClsidAsyncCtl) + "\\InprocServer32";
  ASSERT_TRUE(broken.CreateKey(key));
  ASSERT_TRUE(broken.SetValue(key, "", dir_.Sub("libmissing.so")));
  RegisteredAsyncCtlFactory missing(broken);
  clsComm http2(Pump(), &missing);
  EXPECT_FALSE(http2.SendFile("r", &message, "{T}"));
  EXPECT_NE(message.find("libmissing.so"), std::string::npos) << message;
  // SendFile tries an unreachable server four times, but here the control could not be created, so
  // no attempt is counted.
  EXPECT_EQ(http2.attempts(), 0);
}

}  // namespace
}  // namespace brisken::transfer

// Sending files whole and in chunks to the reference server: the requests made, the bytes stored
// and the messages left when something fails.
#include "core/transfer/file_transmitter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "platform/fs.h"
#include "tests/core/transfer/poster_fixture.h"
#include "tests/support/dataup_server.h"

namespace brisken::transfer {
namespace {

using testing::DataupServer;
using testing::ReadFileBytes;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 256) % 256);
  return bytes;
}

class FileTransmitterTest : public PosterTest {
 protected:
  // Starts a transaction on server and returns a transmitter posting there.
  void Connect(DataupServer& server) {
    ASSERT_TRUE(server.running());
    http_ = std::make_unique<clsComm>(&env_, recording_.get());
    http_->ServerName = server.server_name();
    http_->PostPage = kBeginAttachmentTransactionPage;
    std::string message;
    ASSERT_TRUE(http_->SendData(BeginAttachmentTransactionBody(), &message)) << message;
    txn_ = FieldValue(http_->Response, "TransactionGUID");
    tx_ = std::make_unique<FileTransmitter>(state_, *http_);
    recording_->posts.clear();
  }
  // (page, CurrSize, BlobSize or FileSize) of each recorded post.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const RecordedPost& p : recording_->posts) {
      std::string size = FieldValue(p.body, p.page == kWriteFilePage ? "FileSize" : "BlobSize");
      std::string curr = FieldValue(p.body, "CurrSize");
      out.push_back(p.page.substr(8) + " " + (curr.empty() ? "" : curr + "+") + size);
    }
    return out;
  }

  std::unique_ptr<clsComm> http_;
  std::unique_ptr<FileTransmitter> tx_;
  std::string txn_;
};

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
    tx_->BytesDone = 0;
    std::string bytes = Pattern(c.size);
    TransmitSource step{dir_.WriteFile("photo.JPG", bytes), static_cast<int64_t>(c.size)};
    std::string message, location;
    ASSERT_TRUE(tx_->TransmitFile("{G}.JPG", step, &message, &location, txn_))
        << c.size << ": " << message;
    EXPECT_EQ(Requests(), c.requests) << c.size;
    EXPECT_EQ(tx_->BytesDone, static_cast<int64_t>(c.size));
    EXPECT_EQ(ReadFileBytes(server.data_dir() + "/files/" + location), bytes) << c.size;
    EXPECT_EQ(ReadFileBytes(state_.session_folder + "/Chunks/Chunk.JPG"),
              bytes.substr((c.size - 1) / 32768 * 32768));
  }
}

TEST_F(FileTransmitterTest, WithChunkingOffTheFileGoesWholeInOneRequest) {
  DataupServer server;
  Connect(server);
  state_.chunk_files = false;
  std::string bytes = Pattern(100000);
  TransmitSource step{dir_.WriteFile("doc.pdf", bytes), 100000};
  std::string message, location;
  ASSERT_TRUE(tx_->TransmitFile("{G}.pdf", step, &message, &location, txn_)) << message;
  EXPECT_EQ(Requests(), std::vector<std::string>{"WriteFile.asp 100000"});
  EXPECT_EQ(tx_->BytesDone, 100000);
  EXPECT_EQ(ReadFileBytes(server.data_dir() + "/files/" + location), bytes);
}

TEST_F(FileTransmitterTest, AFailedThirdAppendEndsTheTransferAndKeepsTheCount) {
  DataupServer server({"--fault", "AppendToFile.asp:3:fail:Disk is full"});
  Connect(server);
  TransmitSource step{dir_.WriteFile("big.bin", Pattern(200000)), 200000};
  std::string message, location;
  EXPECT_FALSE(tx_->TransmitFile("{G}.bin", step, &message, &location, txn_));
  EXPECT_EQ(message, "Append Error: Disk is full");
  EXPECT_EQ(tx_->BytesDone, 3 * 32768);
  EXPECT_EQ(recording_->posts.size(), 4u);  // a refusal by the server is not retried
}

TEST_F(FileTransmitterTest, ServerRefusalsAndTransportFailuresGiveTheirMessages) {
  DataupServer server(
      {"--fault", "WriteFile.asp:1:fail:No space", "--fault", "WriteFile.asp:2:nostatus"});
  Connect(server);
  state_.chunk_files = false;
  TransmitSource step{dir_.WriteFile("a.bin", "abc"), 3};
  std::string message, location;
  EXPECT_FALSE(tx_->TransmitFile("{G}", step, &message, &location, txn_));
  EXPECT_EQ(message, "No space");
  EXPECT_FALSE(tx_->TransmitFile("{G}", step, &message, &location, txn_));
  EXPECT_EQ(message, "");
  EXPECT_EQ(tx_->BytesDone, 0);

  state_.chunk_files = true;
  http_->ServerName = "127.0.0.1:1";
  EXPECT_FALSE(tx_->TransmitFile("{G}", step, &message, &location, txn_));
  EXPECT_EQ(message, "InternetConnect failed, error 12029");
}

TEST_F(FileTransmitterTest, MissingEmptyOrUnchunkableSourcesAreRefusedBeforeAnyRequest) {
  DataupServer server;
  Connect(server);
  std::string message, location;
  for (bool chunked : {true, false}) {
    state_.chunk_files = chunked;
    EXPECT_FALSE(tx_->TransmitFile("r", {dir_.Sub("none"), 5}, &message, &location, txn_));
    EXPECT_EQ(message, kFileNotFound);
    EXPECT_FALSE(
        tx_->TransmitFile("r", {dir_.WriteFile("empty", ""), 0}, &message, &location, txn_));
    EXPECT_EQ(message, kFileNotFound);
  }
  state_.chunk_files = true;
  state_.session_folder = dir_.WriteFile("not-a-folder", "x");
  EXPECT_FALSE(tx_->TransmitFile("r", {dir_.WriteFile("a", "a"), 1}, &message, &location, txn_));
  EXPECT_EQ(message, kNoChunkDirectory);
  EXPECT_TRUE(recording_->posts.empty());
}

TEST_F(FileTransmitterTest, ChunkFilesAreNamedByTheSourcesOwnExtension) {
  clsComm http(&env_, recording_.get());
  FileTransmitter tx(state_, http);
  std::string folder = tx.PrepareChunkDirectory();
  ASSERT_EQ(folder, state_.session_folder + "/Chunks/");
  ASSERT_EQ(tx.WriteChunkFile(folder, "1", ".JPG"), folder + "Chunk.JPG");
  EXPECT_EQ(tx.WriteChunkFile(folder, "22", ".JPG"), folder + "Chunk.JPG");
  EXPECT_EQ(ReadFileBytes(folder + "Chunk.JPG"), "22");
  EXPECT_EQ(tx.WriteChunkFile(folder, "3", ""), folder + "Chunk");
  EXPECT_EQ(tx.PrepareChunkDirectory(), folder);  // empties the folder
  EXPECT_FALSE(platform::FileSizeOf(folder + "Chunk.JPG").has_value());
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

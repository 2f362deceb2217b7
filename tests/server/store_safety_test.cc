// The store under bad clients and crashes: a body that does not arrive whole is never acted on,
// appends to one file are applied one at a time and whole, a lost reply costs one retry, and a
// server killed at any point of an upload comes back consistent.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/disk_sync.h"
#include "server/fields.h"
#include "server/sha256.h"
#include "server/store.h"
#include "tests/support/dataup_server.h"
#include "tests/support/pattern_bytes.h"
#include "tests/support/raw_http.h"
#include "tests/support/temp_dir.h"

namespace {

using brisken::testing::DataupServer;
using brisken::testing::PatternBytes;
using brisken::testing::PostOnce;
using brisken::testing::RawConnection;
using dataup::FindValue;
using dataup::SplitFields;

std::string StatusOf(const std::string& reply) {
  return FindValue(SplitFields(reply), "Status").value_or("<none>");
}

std::string ErrorOf(const std::string& reply) {
  return FindValue(SplitFields(reply), "ErrorMessage").value_or("");
}

std::string WriteBody(const std::string& txn, const std::string& bytes) {
  return "FileName:a.jpg\tTransactionGUID:" + txn + "\tFileSize:" + std::to_string(bytes.size()) +
         "\tFile:" + bytes + "\x04";
}

std::string AppendBody(const std::string& loc, const std::string& txn, size_t curr,
                       const std::string& bytes) {
  return "sLocation:" + loc + "\tTransactionGUID:" + txn + "\tCurrSize:" + std::to_string(curr) +
         "\tBlobSize:" + std::to_string(bytes.size()) + "\tBlob:" + bytes + "\x04";
}

class StoreSafetyTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args = {}) {
    server_ = std::make_unique<DataupServer>(std::move(args));
    ASSERT_TRUE(server_->running());
  }
  std::string Post(const std::string& page, const std::string& body) {
    return PostOnce(server_->port(), "/dataup/" + page, body);
  }
  std::string Begin() {
    return FindValue(SplitFields(Post("BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t")),
                     "TransactionGUID")
        .value_or("");
  }
  std::string Write(const std::string& txn, const std::string& bytes) {
    std::string reply = Post("WriteFile.asp", WriteBody(txn, bytes));
    EXPECT_EQ(StatusOf(reply), "SUCCESS") << ErrorOf(reply);
    return FindValue(SplitFields(reply), "Location").value_or("");
  }
  std::string Append(const std::string& loc, const std::string& txn, size_t curr,
                     const std::string& bytes) {
    return Post("AppendToFile.asp", AppendBody(loc, txn, curr, bytes));
  }
  // Commits txn: its files are then flushed and recorded whole.
  void Commit(const std::string& txn) {
    std::string reply = Post("CommitAttachmentTransaction.asp", "TransactionGUID:" + txn + "\t");
    EXPECT_EQ(StatusOf(reply), "SUCCESS") << ErrorOf(reply);
  }
  // The dump's record of the file at location.
  nlohmann::json FileRecord(const std::string& location) {
    nlohmann::json dump = server_->Dump();
    for (const auto& tx : dump["transactions"]) {
      for (const auto& f : tx["files"]) {
        if (f["location"] == location) return f;
      }
    }
    return nullptr;
  }
  int Check(std::string* out = nullptr) {
    std::string text;
    int rc = server_->RunCommand("check", {}, &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  // Files the store folder holds, partial ones included.
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(server_->data_dir() + "/files")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  // Waits until no partial file is left: the server has dropped every request cut short.
  bool NoPartialFiles() {
    for (int i = 0; i < 3000; ++i) {
      bool partial = false;
      for (const std::string& n : StoredNames()) partial |= n.ends_with(".part");
      if (!partial) return true;
      usleep(10000);
    }
    return false;
  }

  std::unique_ptr<DataupServer> server_;
};

TEST_F(StoreSafetyTest, ABodyThatDoesNotArriveWholeIsNeverActedOn) {
  Start({"--timeout", "2"});
  std::string txn = Begin();
  std::string loc = Write(txn, PatternBytes(100, 1));
  std::string estimate =
      "GUID:{E}\tFileSize:100\tAssignmentGUID:A\tTransactionGUID:" + txn +
      "\tWorkerGUID:W\tWorkerTypeID:1\tPreparseVehicle:\tPreparseClaimNumber:\tPreparseInsured:\t"
      "PreparseEstimateNumber:\tPreparseSupplementNumber:\tPreparsePolicyNumber:\t"
      "EMSEstimatingPlatformCode:M\tEMSEnvelope:" +
      loc + "\tEMSAdministration1:" + loc + "\tEMSVehicle:" + loc + "\t";
  struct Case {
    const char* what;
    std::string page, body;
    long long announced;  // -1: the body's own length
    size_t sent;
    bool wait_for_timeout;
  };
  const Case cases[] = {
      {"new file, connection closed", "WriteFile.asp", WriteBody(txn, PatternBytes(5000, 2)), -1,
       3000, false},
      {"new file, client silent", "WriteFile.asp", WriteBody(txn, PatternBytes(5000, 2)), -1, 3000,
       true},
      {"append, connection closed", "AppendToFile.asp",
       AppendBody(loc, txn, 100, PatternBytes(900, 3)), -1, 500, false},
      {"append, client silent", "AppendToFile.asp", AppendBody(loc, txn, 100, PatternBytes(900, 3)),
       -1, 500, true},
      {"estimate whose last file field is missing", "InsertEMSEstimate.asp", estimate, -1,
       estimate.size() - 40, false},
      {"transaction begun, body short", "BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t", 100,
       16, true},
      {"a terabyte announced", "WriteFile.asp", WriteBody(txn, "x"), 1000000000000LL, 16, true},
  };
  for (const Case& c : cases) {
    RawConnection conn(server_->port());
    long long announced = c.announced < 0 ? static_cast<long long>(c.body.size()) : c.announced;
    ASSERT_TRUE(conn.SendHead("/dataup/" + c.page, announced)) << c.what;
    ASSERT_TRUE(conn.Send(c.body.substr(0, c.sent))) << c.what;
    if (c.wait_for_timeout) {
      int status = 0;
      std::string reply;
      EXPECT_FALSE(conn.ReadReply(&status, &reply)) << c.what << " was answered: " << reply;
    }
    conn.Close();
  }
  ASSERT_TRUE(NoPartialFiles());
  nlohmann::json dump = server_->Dump();
  ASSERT_EQ(dump["transactions"].size(), 1u);
  EXPECT_TRUE(dump["transactions"][0]["items"].empty());
  ASSERT_EQ(dump["transactions"][0]["files"].size(), 1u);
  EXPECT_EQ(dump["transactions"][0]["files"][0]["size_on_disk"], 100);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{loc});
  EXPECT_EQ(Check(), 0);
  // The file takes the append that was cut short, now sent whole.
  EXPECT_EQ(StatusOf(Append(loc, txn, 100, PatternBytes(900, 3))), "SUCCESS");
}

TEST_F(StoreSafetyTest, AStalledAppendAndItsRetryLeaveTheFileWhole) {
  Start();
  const std::string first = PatternBytes(32768, 1), chunk = PatternBytes(20000, 2);
  // The stalled append either breaks off, or wakes up after its retry succeeded (its reply lost).
  for (bool stalled_one_finishes : {false, true}) {
    std::string txn = Begin();
    std::string loc = Write(txn, first);
    std::string body = AppendBody(loc, txn, 32768, chunk);
    RawConnection stalled(server_->port());
    ASSERT_TRUE(stalled.SendHead("/dataup/AppendToFile.asp", static_cast<long long>(body.size())));
    ASSERT_TRUE(stalled.Send(body.substr(0, 10000)));

    std::string retry = Append(loc, txn, 32768, chunk);
    ASSERT_EQ(StatusOf(retry), "SUCCESS") << ErrorOf(retry);
    if (stalled_one_finishes) {
      ASSERT_TRUE(stalled.Send(body.substr(10000)));
      int status = 0;
      std::string reply;
      ASSERT_TRUE(stalled.ReadReply(&status, &reply));
      EXPECT_EQ(StatusOf(reply), "SUCCESS") << "the same bytes are already stored";
    }
    std::string image =
        "GUID:{I" + std::to_string(stalled_one_finishes) +
        "}\tAssignmentGUID:A\tTransactionGUID:" + txn +
        "\tWorkerGUID:W\tWorkerTypeID:1\tCaption:c\tFileSize:52768\tLocation:" + loc + "\t";
    ASSERT_EQ(StatusOf(Post("InsertImage.asp", image)), "SUCCESS");
    ASSERT_EQ(StatusOf(Post("CommitAttachmentTransaction.asp", "TransactionGUID:" + txn + "\t")),
              "SUCCESS");
    stalled.Close();
    ASSERT_TRUE(NoPartialFiles());

    nlohmann::json f = FileRecord(loc);
    EXPECT_EQ(f["size"], 52768);
    EXPECT_EQ(f["size_on_disk"], 52768);
    EXPECT_EQ(f["sha256"], dataup::Sha256Of(first + chunk));
  }
  EXPECT_EQ(Check(), 0);
}

TEST_F(StoreSafetyTest, ConcurrentAppendsAtOneSizeStoreExactlyOne) {
  Start();
  std::string txn = Begin();
  std::string loc = Write(txn, PatternBytes(100, 0));
  // All three bodies are in the server but their last byte; then the last bytes go together.
  std::vector<std::unique_ptr<RawConnection>> conns;
  std::vector<std::string> bodies;
  for (int i = 0; i < 3; ++i) {
    bodies.push_back(AppendBody(loc, txn, 100, PatternBytes(1000, i + 1)));
    conns.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(
        conns[i]->SendHead("/dataup/AppendToFile.asp", static_cast<long long>(bodies[i].size())));
    ASSERT_TRUE(conns[i]->Send(bodies[i].substr(0, bodies[i].size() - 1)));
  }
  for (auto& c : conns) ASSERT_TRUE(c->Send("\x04"));
  int successes = 0, winner = -1;
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    std::string reply;
    ASSERT_TRUE(conns[i]->ReadReply(&status, &reply));
    if (StatusOf(reply) == "SUCCESS") {
      ++successes;
      winner = i;
    } else {
      EXPECT_NE(ErrorOf(reply).find("CurrSize: 100 differs from the 1100 bytes"), std::string::npos)
          << ErrorOf(reply);
    }
  }
  ASSERT_EQ(successes, 1);
  Commit(txn);
  nlohmann::json f = FileRecord(loc);
  EXPECT_EQ(f["size"], 1100);
  EXPECT_EQ(f["size_on_disk"], 1100);
  EXPECT_EQ(f["sha256"], dataup::Sha256Of(PatternBytes(100, 0) + PatternBytes(1000, winner + 1)));
}

TEST_F(StoreSafetyTest, ARetryOfTheLastAppendIsAnsweredWithoutWritingTwice) {
  Start();
  std::string txn = Begin();
  std::string loc = Write(txn, "head");
  ASSERT_EQ(StatusOf(Append(loc, txn, 4, "tail")), "SUCCESS");
  EXPECT_EQ(StatusOf(Append(loc, txn, 4, "tail")), "SUCCESS");
  std::string other = Append(loc, txn, 4, "TAIL");
  EXPECT_NE(ErrorOf(other).find("CurrSize: 4 differs from the 8 bytes"), std::string::npos)
      << other;
  std::string older = Append(loc, txn, 0, "head");
  EXPECT_NE(StatusOf(older), "SUCCESS") << "only the last range answers a retry";
  EXPECT_EQ(FileRecord(loc)["sha256"], dataup::Sha256Of("headtail"));
  EXPECT_EQ(FileRecord(loc)["size_on_disk"], 8);
}

// The retry can come after the server has recorded the append with the ones before it and has
// started again: the file still ends with those bytes, and that is what the answer says.
TEST_F(StoreSafetyTest, ARetryAfterARestartIsAnsweredAsStored) {
  Start();
  std::string txn = Begin();
  std::string loc = Write(txn, PatternBytes(1000, 1));
  ASSERT_EQ(StatusOf(Append(loc, txn, 1000, PatternBytes(500, 2))), "SUCCESS");
  ASSERT_EQ(StatusOf(Append(loc, txn, 1500, PatternBytes(500, 3))), "SUCCESS");
  // Recorded by the flusher a moment after the last append.
  for (int i = 0; i < 1000 && FileRecord(loc)["size"] != 2000; ++i) usleep(10000);
  ASSERT_EQ(FileRecord(loc)["size"], 2000);
  server_->Restart();
  ASSERT_TRUE(server_->running());
  std::string retry = Append(loc, txn, 1500, PatternBytes(500, 3));
  EXPECT_EQ(StatusOf(retry), "SUCCESS") << ErrorOf(retry);
  EXPECT_NE(StatusOf(Append(loc, txn, 1500, PatternBytes(500, 4))), "SUCCESS");
  ASSERT_EQ(StatusOf(Append(loc, txn, 2000, PatternBytes(10, 5))), "SUCCESS");
  Commit(txn);
  EXPECT_EQ(FileRecord(loc)["sha256"],
            dataup::Sha256Of(PatternBytes(1000, 1) + PatternBytes(500, 2) + PatternBytes(500, 3) +
                             PatternBytes(10, 5)));
}

// The server is killed with SIGKILL at each point of a request; started again it has cut every
// file back to what its last flush recorded, check passes, and the client completes the file from
// what the server kept (an append lost with the process is sent again).
TEST_F(StoreSafetyTest, AServerKilledMidUploadRestartsConsistent) {
  const std::string a = PatternBytes(32768, 1), b = PatternBytes(32768, 2),
                    c = PatternBytes(5000, 3);
  const std::vector<std::pair<std::string, std::string>> cuts = {
      {"AppendToFile.asp:2", "received"}, {"AppendToFile.asp:2", "half-written"},
      {"AppendToFile.asp:2", "written"},  {"AppendToFile.asp:2", "recorded"},
      {"WriteFile.asp:2", "written"},     {"WriteFile.asp:2", "renamed"},
      {"WriteFile.asp:2", "recorded"},
  };
  for (const auto& [call, point] : cuts) {
    SCOPED_TRACE(call + " " + point);
    Start({"--fault", call + ":crash:" + point});
    std::string txn = Begin();
    std::string loc = Write(txn, a);
    ASSERT_EQ(StatusOf(Append(loc, txn, 32768, b)), "SUCCESS");
    bool append = call.starts_with("Append");
    std::string crashed =
        append ? Append(loc, txn, 65536, c) : Post("WriteFile.asp", WriteBody(txn, c));
    EXPECT_EQ(crashed, "") << "answered before the crash";
    EXPECT_EQ(server_->WaitForExit(), -SIGKILL);

    server_->Restart();
    ASSERT_TRUE(server_->running());
    std::string report;
    EXPECT_EQ(Check(&report), 0) << report;
    // What is kept is a whole prefix of what was acknowledged, the file's record at least.
    const std::string all = a + b + c;
    nlohmann::json f = FileRecord(loc);
    ASSERT_FALSE(f.is_null()) << "the new file's record is gone";
    long long kept = f["size"];
    EXPECT_EQ(f["size_on_disk"], kept);
    ASSERT_TRUE(kept == 0 || kept == 32768 || kept == 65536 || (append && kept == 70536)) << kept;
    EXPECT_EQ(f["sha256"], dataup::Sha256Of(all.substr(0, kept)));

    // The client sends again what the server does not hold.
    if (kept == 0) {
      ASSERT_EQ(StatusOf(Append(loc, txn, 0, a)), "SUCCESS");
    }
    if (kept <= 32768) {
      ASSERT_EQ(StatusOf(Append(loc, txn, 32768, b)), "SUCCESS");
    }
    std::string again = append ? "" : Write(txn, c);
    if (append) {
      ASSERT_EQ(StatusOf(Append(loc, txn, 65536, c)), "SUCCESS");
    }
    Commit(txn);
    EXPECT_EQ(FileRecord(loc)["sha256"], dataup::Sha256Of(append ? all : a + b));
    if (!append) {
      EXPECT_EQ(FileRecord(again)["sha256"], dataup::Sha256Of(c));
    }
    EXPECT_EQ(Check(&report), 0) << report;
    server_.reset();
  }
}

// A power cut is played by putting the store back as its last flushes left it (the server records
// each flush when DATAUP_FLUSH_SHADOW names a folder): every transaction answered committed comes
// back whole, and check finds the store sound.
TEST_F(StoreSafetyTest, EveryTransactionAnsweredCommittedSurvivesAPowerCut) {
  brisken::testing::TempDir shadow;
  setenv("DATAUP_FLUSH_SHADOW", shadow.path().c_str(), 1);
  // The fourth Begin is the moment of the cut.
  Start({"--fault", "BeginAttachmentTransaction.asp:4:crash:received"});
  unsetenv("DATAUP_FLUSH_SHADOW");
  const std::string a = PatternBytes(20000, 1), b = PatternBytes(32768, 2),
                    c = PatternBytes(777, 3);
  std::vector<std::pair<std::string, std::string>> committed;  // transaction, location
  std::vector<std::string> open_files;
  for (int i = 0; i < 3; ++i) {
    std::string txn = Begin();
    std::string loc = Write(txn, a);
    ASSERT_EQ(StatusOf(Append(loc, txn, a.size(), b)), "SUCCESS");
    if (i == 2) {
      // Left open: its bytes may go, even the file's name; its record stays and the client
      // starts that file over.
      ASSERT_EQ(StatusOf(Append(loc, txn, a.size() + b.size(), c)), "SUCCESS");
      open_files = {loc, Write(txn, c)};
      break;
    }
    ASSERT_EQ(StatusOf(Append(loc, txn, a.size() + b.size(), c)), "SUCCESS");
    std::string image = "GUID:{I" + std::to_string(i) +
                        "}\tAssignmentGUID:{A}\tTransactionGUID:" + txn +
                        "\tWorkerGUID:{W}\tWorkerTypeID:1\tCaption:c\tFileSize:" +
                        std::to_string(a.size() + b.size() + c.size()) + "\tLocation:" + loc + "\t";
    ASSERT_EQ(StatusOf(Post("InsertImage.asp", image)), "SUCCESS");
    Commit(txn);
    committed.emplace_back(txn, loc);
  }
  EXPECT_EQ(Post("BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t"), "");
  EXPECT_EQ(server_->WaitForExit(), -SIGKILL);

  std::string error;
  ASSERT_TRUE(dataup::RestoreShadow(shadow.path(), server_->data_dir(), &error)) << error;
  server_->Restart();
  ASSERT_TRUE(server_->running());
  nlohmann::json dump = server_->Dump();
  for (const auto& [txn, loc] : committed) {
    SCOPED_TRACE(txn);
    nlohmann::json tx;
    for (const auto& t : dump["transactions"]) {
      if (t["guid"] == txn) tx = t;
    }
    ASSERT_FALSE(tx.is_null()) << "the committed transaction is gone";
    EXPECT_EQ(tx["state"], "committed");
    EXPECT_EQ(tx["items"].size(), 1u);
    ASSERT_EQ(tx["files"].size(), 1u);
    EXPECT_EQ(tx["files"][0]["sha256"], dataup::Sha256Of(a + b + c));
    EXPECT_EQ(tx["files"][0]["size"], a.size() + b.size() + c.size());
  }
  for (const std::string& loc : open_files) {
    SCOPED_TRACE(loc);
    nlohmann::json f = FileRecord(loc);
    ASSERT_FALSE(f.is_null()) << "a file answered with its location is gone";
    EXPECT_EQ(f["size_on_disk"], f["size"]);
  }
  std::string report;
  EXPECT_EQ(Check(&report), 0) << report;
}

// The lock is held on the data folder itself: no file whose removal lets a second server in.
TEST_F(StoreSafetyTest, ASecondServerOnTheSameFolderRefusesToStartNamingTheFirst) {
  Start();
  std::filesystem::remove(server_->data_dir() + "/dataup.lock");
  std::string out;
  EXPECT_EQ(brisken::testing::RunProgram(
                {"/usr/bin/timeout", "10", "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                 DataupServer::Binary(), "--listen", "127.0.0.1:0", "--data", server_->data_dir()},
                &out),
            1)
      << out;
  EXPECT_NE(out.find("another server (process " + std::to_string(server_->pid()) + ") uses"),
            std::string::npos)
      << out;
}

// Another program holds the database: writes are answered "busy" at once, reads go on.
TEST_F(StoreSafetyTest, ABusyDatabaseIsAnsweredBusyAndReadsGoOn) {
  Start();
  ASSERT_EQ(server_->RunCommand("seed-assignment", {"--guid", "{A}", "--claim", "C-1"}), 0);
  std::string txn = Begin();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((server_->data_dir() + "/dataup.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::thread> writers;
  std::vector<std::string> replies(8);
  for (size_t i = 0; i < replies.size(); ++i) {
    writers.emplace_back([&, i] {
      replies[i] = i % 2 ? Post("BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t")
                         : Post("CommitAttachmentTransaction.asp", "TransactionGUID:" + txn + "\t");
    });
  }
  for (auto& w : writers) w.join();
  // Every answer came while the database is still held.
  for (const std::string& reply : replies) {
    EXPECT_EQ(StatusOf(reply), "FAILURE");
    EXPECT_TRUE(ErrorOf(reply).starts_with("busy")) << ErrorOf(reply);
  }
  EXPECT_EQ(FindValue(SplitFields(Post("ReadAssignment.asp", "GUID:{A}\t")), "ClaimNumber"), "C-1");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  Commit(txn);
}

// A WriteFile whose body is still arriving when its transaction is committed gains nothing.
TEST_F(StoreSafetyTest, AFileFinishedAfterTheCommitIsRefusedAndNotStored) {
  Start();
  std::string txn = Begin();
  std::string body = WriteBody(txn, PatternBytes(5000, 1));
  RawConnection late(server_->port());
  ASSERT_TRUE(late.SendHead("/dataup/WriteFile.asp", static_cast<long long>(body.size())));
  ASSERT_TRUE(late.Send(body.substr(0, body.size() - 1)));
  Commit(txn);
  ASSERT_TRUE(late.Send(body.substr(body.size() - 1)));
  int status = 0;
  std::string reply;
  ASSERT_TRUE(late.ReadReply(&status, &reply));
  EXPECT_EQ(StatusOf(reply), "FAILURE");
  EXPECT_NE(ErrorOf(reply).find("is already committed"), std::string::npos) << ErrorOf(reply);
  EXPECT_TRUE(server_->Dump()["transactions"][0]["files"].empty());
  EXPECT_TRUE(NoPartialFiles());
  EXPECT_TRUE(StoredNames().empty());
}

// An item page looks whether its transaction is open before it stores the item; a commit that
// comes in between must still leave the committed transaction as it was.
TEST(StoreItems, AnItemStoredAfterTheCommitIsRefused) {
  brisken::testing::TempDir dir;
  std::string error;
  auto store = dataup::Store::Open(dir.path(), &error);
  ASSERT_TRUE(store) << error;
  std::string txn;
  ASSERT_EQ(store->BeginTransaction(&txn), "");
  dataup::StoredFile file{store->NewLocation(), txn, "a.jpg", 0};
  std::ofstream(store->PathOf(file.location)).close();
  ASSERT_EQ(store->RecordFile(file, ""), "");
  const std::vector<dataup::Field> fields = {{"GUID", "{I1}"}, {"Location", file.location}};
  ASSERT_EQ(store->Commit(txn), "");
  EXPECT_EQ(store->InsertItem("image", txn, "{I1}", fields, fields[1]),
            "Transaction " + txn + " is already committed");
  EXPECT_TRUE(store->Dump()["transactions"][0]["items"].empty());
}

// Replies lost on the way back: the client's retries are answered as the first requests were.
TEST_F(StoreSafetyTest, RetriesOfAnInsertAndOfACommitAreAnsweredAsTheFirst) {
  Start();
  std::string txn = Begin();
  std::string loc = Write(txn, PatternBytes(100, 1));
  auto image = [&](const std::string& guid) {
    return "GUID:" + guid + "\tAssignmentGUID:{A}\tTransactionGUID:" + txn +
           "\tWorkerGUID:{W}\tWorkerTypeID:1\tCaption:c\tFileSize:100\tLocation:" + loc + "\t";
  };
  EXPECT_EQ(StatusOf(Post("InsertImage.asp", image("{I1}"))), "SUCCESS");
  // The agent retries with a new GUID: same Location, same transaction.
  EXPECT_EQ(StatusOf(Post("InsertImage.asp", image("{I2}"))), "SUCCESS");
  // An estimate names its files by their own fields, not by Location.
  std::string envelope = Write(txn, PatternBytes(30, 2)), detail = Write(txn, PatternBytes(70, 3));
  auto estimate = [&](const std::string& guid) {
    return "GUID:" + guid + "\tFileSize:100\tAssignmentGUID:{A}\tTransactionGUID:" + txn +
           "\tWorkerGUID:{W}\tWorkerTypeID:1\tPreparseVehicle:\tPreparseClaimNumber:\t"
           "PreparseInsured:\tPreparseEstimateNumber:\tPreparseSupplementNumber:\t"
           "PreparsePolicyNumber:\tEMSEstimatingPlatformCode:X\tEMSEnvelope:" +
           envelope + "\tEMSDetail:" + detail + "\t";
  };
  EXPECT_EQ(StatusOf(Post("InsertEMSEstimate.asp", estimate("{E1}"))), "SUCCESS");
  EXPECT_EQ(StatusOf(Post("InsertEMSEstimate.asp", estimate("{E2}"))), "SUCCESS");
  Commit(txn);
  Commit(txn);
  nlohmann::json tx = server_->Dump()["transactions"][0];
  EXPECT_EQ(tx["state"], "committed");
  ASSERT_EQ(tx["items"].size(), 2u);
  EXPECT_EQ(tx["items"][0]["guid"], "{I1}");
  EXPECT_EQ(tx["items"][1]["guid"], "{E1}");
  // A commit of a transaction that never was is still refused.
  std::string reply = Post("CommitAttachmentTransaction.asp", "TransactionGUID:{NONE}\t");
  EXPECT_EQ(StatusOf(reply), "FAILURE");
}

TEST_F(StoreSafetyTest, CheckNamesAFileThatDiffersFromItsRecord) {
  Start();
  std::string txn = Begin();
  std::string loc = Write(txn, PatternBytes(1000, 1));
  ASSERT_EQ(StatusOf(Append(loc, txn, 1000, PatternBytes(500, 2))), "SUCCESS");
  // Appends in a row may be recorded as one range, summed as they came.
  ASSERT_EQ(StatusOf(Append(loc, txn, 1500, PatternBytes(500, 3))), "SUCCESS");
  Commit(txn);
  std::string report;
  EXPECT_EQ(Check(&report), 0) << report;
  {
    std::fstream f(server_->data_dir() + "/files/" + loc,
                   std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1700);
    f.put('!');
  }
  EXPECT_EQ(Check(&report), 1);
  EXPECT_NE(report.find(" to 2000 differ from what was stored"), std::string::npos) << report;
  std::filesystem::resize_file(server_->data_dir() + "/files/" + loc, 10);
  EXPECT_EQ(Check(&report), 1);
  EXPECT_NE(report.find(loc + ": 10 bytes on disk, 2000 recorded"), std::string::npos) << report;
}

}  // namespace

// A store written before ranges carried XXH3 holds only SHA-256s: they are still checked, and a
// file of it takes new appends whose ranges are checked with XXH3.
TEST_F(StoreSafetyTest, AnOlderStoreIsRecoveredAndCheckedWithItsSha256s) {
  Start();
  std::string txn = Begin();
  const std::string loc = "F0123ABCD-0000-4000-8000-000000000001";
  const std::string a = PatternBytes(1000, 1), b = PatternBytes(500, 2), c = PatternBytes(700, 3);
  std::string sql =
      "DROP TABLE file_chunks;"
      "CREATE TABLE file_chunks (location TEXT NOT NULL, offset INTEGER NOT NULL,"
      " size INTEGER NOT NULL, sha256 TEXT NOT NULL, PRIMARY KEY (location, offset));"
      "INSERT INTO files VALUES ('" +
      loc + "', '" + txn +
      "', 'a.jpg', 1500);"
      "INSERT INTO file_chunks VALUES ('" +
      loc + "', 0, 1000, '" + dataup::Sha256Of(a) + "'), ('" + loc + "', 1000, 500, '" +
      dataup::Sha256Of(b) + "');";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((server_->data_dir() + "/dataup.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  const std::string path = server_->data_dir() + "/files/" + loc;
  // The tail of an append the old server never recorded.
  std::ofstream(path, std::ios::binary) << a + b + "unrecorded";

  server_->Restart();
  ASSERT_TRUE(server_->running());
  EXPECT_EQ(std::filesystem::file_size(path), 1500u);
  std::string report;
  EXPECT_EQ(Check(&report), 0) << report;
  ASSERT_EQ(StatusOf(Append(loc, txn, 1500, c)), "SUCCESS");
  Commit(txn);
  EXPECT_EQ(Check(&report), 0) << report;
  EXPECT_EQ(FileRecord(loc)["sha256"], dataup::Sha256Of(a + b + c));

  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (long at : {1200, 1800}) {
      f.seekp(at);
      f.put('!');
    }
  }
  EXPECT_EQ(Check(&report), 1);
  for (const char* range : {": bytes 1000 to 1500 differ", ": bytes 1500 to 2200 differ"}) {
    EXPECT_NE(report.find(loc + range), std::string::npos) << range << "\n" << report;
  }
  EXPECT_EQ(report.find(": bytes 0 to 1000"), std::string::npos) << report;
}

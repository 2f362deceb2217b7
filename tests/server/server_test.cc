// The reference server over real HTTP: the upload pages store byte-identical files and refuse
// malformed requests without touching what is stored; the read pages answer seeded data.
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "server/fields.h"
#include "tests/support/dataup_server.h"
#include "tests/support/raw_http.h"

namespace {

using brisken::testing::DataupServer;
using brisken::testing::RawConnection;
using brisken::testing::ReadFileBytes;
using brisken::testing::TempDir;
using dataup::FindValue;
using dataup::SplitFields;

// Gives each test a server of its own, so transactions and files from one test cannot show up in
// another's dump. The helpers build the request bodies in the field order the pages insist on, and
// the tests then look at the reply fields, at the stored bytes or at the server's dump.
class ServerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the helpers can count on a server that
  // is up.
  void SetUp() override { ASSERT_TRUE(server_.running()); }

  // The reply fields of one post; a transport failure fails the test.
  std::vector<dataup::Field> Post(const std::string& page, const std::string& body) {
    // A client per call means no connection is carried over from one post to the next.
    httplib::Client client("127.0.0.1", server_.port());
    auto res = client.Post(("/dataup/" + page).c_str(), body, "application/octet-stream");
    EXPECT_TRUE(res) << page;
    return res ? SplitFields(res->body) : std::vector<dataup::Field>{};
  }
  // The fallback differs from both SUCCESS and FAILURE, so a reply without a Status cannot pass
  // for either.
  std::string Status(const std::vector<dataup::Field>& f) {
    return FindValue(f, "Status").value_or("<none>");
  }
  std::string Error(const std::vector<dataup::Field>& f) {
    return FindValue(f, "ErrorMessage").value_or("");
  }

  // EXPECT is used because a gtest ASSERT cannot return from a function with a result; after a
  // failure the caller may get an empty GUID.
  std::string Begin() {
    auto f = Post("BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t");
    EXPECT_EQ(Status(f), "SUCCESS");
    return FindValue(f, "TransactionGUID").value_or("");
  }
  // FileSize counts the file's bytes without the trailer: "hello" is sent as FileSize:5 and
  // File:hello followed by 0x04. File comes last because its bytes may hold TABs, which elsewhere
  // end a field.
  std::vector<dataup::Field> Write(const std::string& txn, const std::string& bytes,
                                   const std::string& trailer = "\x04") {
    return Post("WriteFile.asp", "FileName:a.jpg\tTransactionGUID:" + txn + "\tFileSize:" +
                                     std::to_string(bytes.size()) + "\tFile:" + bytes + trailer);
  }
  // curr is the length the file has before this append, which the server compares with what it has
  // stored. After a first write of 32768 bytes the next append must pass 32768.
  std::vector<dataup::Field> Append(const std::string& loc, const std::string& txn, size_t curr,
                                    const std::string& bytes) {
    return Post("AppendToFile.asp", "sLocation:" + loc + "\tTransactionGUID:" + txn +
                                        "\tCurrSize:" + std::to_string(curr) + "\tBlobSize:" +
                                        std::to_string(bytes.size()) + "\tBlob:" + bytes + "\x04");
  }
  // Reads the data folder directly rather than asking a page, so the check does not depend on the
  // server's own view of the file. The location is a path relative to files/.
  std::string StoredBytes(const std::string& location) {
    return ReadFileBytes(server_.data_dir() + "/files/" + location);
  }

  DataupServer server_;
};

// Walks a whole upload in the order an agent needs: begin, write the first chunk, append the rest,
// register the item, commit. The location returned by the first write is what the appends and the
// item refer to.
TEST_F(ServerTest, StoresAChunkedUploadByteForByteAndRecordsItsItems) {
  std::string bytes;
  // As 7 and 256 share no factor, any 256 bytes in a row hold every byte value once, so each
  // separator and trailer value occurs inside the data.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7) % 256);  // TABs, 0x04 too
  std::string txn = Begin();
  auto w = Write(txn, bytes.substr(0, 32768));
  ASSERT_EQ(Status(w), "SUCCESS") << Error(w);
  std::string loc = FindValue(w, "Location").value_or("");
  ASSERT_EQ(Status(Append(loc, txn, 32768, bytes.substr(32768, 32768))), "SUCCESS");
  // The last chunk is the remainder, 70000 - 65536 = 4464 bytes, so a chunk shorter than the
  // others is covered as well.
  ASSERT_EQ(Status(Append(loc, txn, 65536, bytes.substr(65536))), "SUCCESS");
  // The FileSize here is that of the whole file after the appends, not of one chunk.
  auto ins = Post("InsertImage.asp", "GUID:{G1}\tAssignmentGUID:A\tTransactionGUID:" + txn +
                                         "\tWorkerGUID:W\tWorkerTypeID:2\tCaption:Front\t"
                                         "FileSize:70000\tLocation:" +
                                         loc + "\t");
  ASSERT_EQ(Status(ins), "SUCCESS") << Error(ins);
  ASSERT_EQ(Status(Post("CommitAttachmentTransaction.asp", "TransactionGUID:" + txn + "\t")),
            "SUCCESS");

  EXPECT_EQ(StoredBytes(loc), bytes);
  nlohmann::json dump = server_.Dump();
  // Fatal, because the next line indexes the first transaction.
  ASSERT_EQ(dump["transactions"].size(), 1u);
  const auto& tx = dump["transactions"][0];
  EXPECT_EQ(tx["state"], "committed");
  EXPECT_EQ(tx["files"][0]["size"], 70000);
  // A SHA-256 digest is 32 bytes, hence 64 hex digits.
  EXPECT_EQ(tx["files"][0]["sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(tx["items"][0]["kind"], "image");
  // Fields are kept as name and value pairs in the order sent. Counting from 0, GUID,
  // AssignmentGUID, TransactionGUID, WorkerGUID and WorkerTypeID come before Caption, which makes
  // it number 5, and [1] picks its value.
  EXPECT_EQ(tx["items"][0]["fields"][5][1], "Front");
}

// With no bytes the trailer follows "File:" directly and FileSize is 0, which must count as a
// valid file and not as missing data.
TEST_F(ServerTest, AnEmptyFileIsStored) {
  std::string txn = Begin();
  auto w = Write(txn, "");
  ASSERT_EQ(Status(w), "SUCCESS") << Error(w);
  EXPECT_EQ(StoredBytes(FindValue(w, "Location").value_or("")), "");
}

TEST_F(ServerTest, RefusesMalformedUploadsAndKeepsWhatWasStored) {
  std::string txn = Begin();
  // A second open transaction owns a file of its own, so that the cases can name a location that
  // exists but belongs elsewhere.
  std::string other = Begin();
  auto w = Write(txn, "hello");
  std::string loc = FindValue(w, "Location").value_or("");
  auto w2 = Write(other, "x");
  std::string other_loc = FindValue(w2, "Location").value_or("");
  // Stops right after "Location:" so that a case can add the location it wants to try.
  std::string item = "GUID:{I}\tAssignmentGUID:A\tTransactionGUID:" + txn +
                     "\tWorkerGUID:W\tWorkerTypeID:1\tDescription:d\tFileSize:5\tLocation:";

  struct Case {
    const char* what;
    std::string page, body, error_part;
  };
  // The rows build on the 5 bytes of "hello" and the 1 byte of "x". For example, CurrSize:4 is
  // refused because 5 bytes are stored, and "Blob:!!" with BlobSize:1 has a second "!" where the
  // trailer belongs. The print document row also has a size that does not fit the other file, yet
  // expects the ownership message, so ownership has to be checked before size. The estimate row
  // gives the right size, 1, leaving ownership as its sole error.
  const Case cases[] = {
      {"unknown transaction", "WriteFile.asp",
       "FileName:a\tTransactionGUID:{NOPE}\tFileSize:1\tFile:x\x04", "Unknown transaction"},
      {"FileSize too big", "WriteFile.asp",
       "FileName:a\tTransactionGUID:" + txn + "\tFileSize:9\tFile:abc\x04", "does not match"},
      {"no trailer", "WriteFile.asp",
       "FileName:a\tTransactionGUID:" + txn + "\tFileSize:3\tFile:abc", "0x04 trailer"},
      {"no File key", "WriteFile.asp", "FileName:a\tTransactionGUID:" + txn + "\tFileSize:3\t",
       "no File:"},
      {"missing field", "WriteFile.asp", "FileName:a\tFileSize:1\tFile:x\x04",
       "Missing field: TransactionGUID"},
      {"append at the wrong offset", "AppendToFile.asp",
       "sLocation:" + loc + "\tTransactionGUID:" + txn + "\tCurrSize:4\tBlobSize:1\tBlob:!\x04",
       "CurrSize: 4 differs from the 5 bytes"},
      {"append with a wrong BlobSize", "AppendToFile.asp",
       "sLocation:" + loc + "\tTransactionGUID:" + txn + "\tCurrSize:5\tBlobSize:2\tBlob:!\x04",
       "BlobSize: 2 does not match"},
      {"append without trailer", "AppendToFile.asp",
       "sLocation:" + loc + "\tTransactionGUID:" + txn + "\tCurrSize:5\tBlobSize:1\tBlob:!!",
       "0x04 trailer"},
      {"append to another transaction's file", "AppendToFile.asp",
       "sLocation:" + other_loc + "\tTransactionGUID:" + txn +
           "\tCurrSize:1\tBlobSize:1\tBlob:!\x04",
       "belongs to another transaction"},
      {"item with another transaction's file", "InsertPrintDocument.asp", item + other_loc + "\t",
       "belongs to another transaction"},
      {"estimate file from another transaction", "InsertEMSEstimate.asp",
       "GUID:{E}\tFileSize:1\tAssignmentGUID:A\tTransactionGUID:" + txn +
           "\tWorkerGUID:W\tWorkerTypeID:1\tPreparseVehicle:\tPreparseClaimNumber:\t"
           "PreparseInsured:\tPreparseEstimateNumber:\tPreparseSupplementNumber:\t"
           "PreparsePolicyNumber:\tEMSEstimatingPlatformCode:M\tEMSEnvelope:" +
           other_loc + "\t",
       "EMSEnvelope: Location"},
      {"begin without its code", "BeginAttachmentTransaction.asp", "Code:BEGIN\t", "BEGINTRANS"},
      {"commit of an unknown transaction", "CommitAttachmentTransaction.asp",
       "TransactionGUID:{NOPE}\t", "Unknown transaction"},
  };
  for (const Case& c : cases) {
    auto f = Post(c.page, c.body);
    EXPECT_NE(Status(f), "SUCCESS") << c.what;
    // Matching part of the message shows that the request was refused for the intended reason and
    // not for some other mistake in the body.
    EXPECT_NE(Error(f).find(c.error_part), std::string::npos) << c.what << ": " << Error(f);
  }
  EXPECT_EQ(StoredBytes(loc), "hello");
  EXPECT_EQ(StoredBytes(other_loc), "x");
  // Appending at offset 5 still works, so the refused appends changed neither the bytes nor the
  // length the server goes by.
  EXPECT_EQ(Status(Append(loc, txn, 5, "!")), "SUCCESS");
  EXPECT_EQ(StoredBytes(loc), "hello!");

  ASSERT_EQ(Status(Post("CommitAttachmentTransaction.asp", "TransactionGUID:" + txn + "\t")),
            "SUCCESS");
  // A commit closes the transaction: the same write that worked before it is now refused.
  auto late = Write(txn, "z");
  EXPECT_NE(Error(late).find("already committed"), std::string::npos) << Error(late);
}

// Covers requests whose parts are well formed but disagree in order, number or size. Two builders
// produce bodies that differ from a valid one in the part under test.
TEST_F(ServerTest, RefusesFieldsOutOfOrderUnknownOrWithSizesThatDoNotMatch) {
  std::string txn = Begin();
  std::string loc = FindValue(Write(txn, "hello"), "Location").value_or("");
  std::string loc2 = FindValue(Write(txn, "world"), "Location").value_or("");
  // middle carries the fields between TransactionGUID and FileSize and must not end in a TAB,
  // since the builder adds one. tail is for whatever follows Location and brings its own TAB.
  auto image = [&](const std::string& middle, const std::string& size, const std::string& tail) {
    return "GUID:{I}\tAssignmentGUID:A\tTransactionGUID:" + txn + "\t" + middle +
           "\tFileSize:" + size + "\tLocation:" + loc + "\t" + tail;
  };
  // size is meant to be the total over the files listed in files, unlike an image's FileSize,
  // which describes a single file.
  auto estimate = [&](const std::string& size, const std::string& files) {
    return "GUID:{E}\tFileSize:" + size + "\tAssignmentGUID:A\tTransactionGUID:" + txn +
           "\tWorkerGUID:W\tWorkerTypeID:1\tPreparseVehicle:\tPreparseClaimNumber:\t"
           "PreparseInsured:\tPreparseEstimateNumber:\tPreparseSupplementNumber:\t"
           "PreparsePolicyNumber:\tEMSEstimatingPlatformCode:M\t" +
           files;
  };
  struct Case {
    const char* what;
    std::string page, body, error;
  };
  // Positions in the messages count from 1: GUID, AssignmentGUID, TransactionGUID and WorkerGUID
  // take 1 to 4, so WorkerTypeID belongs at 5, where the swapped body has Caption. "hello" and
  // "world" add up to 5 + 5 = 10 bytes, so the row with the unknown type declares 10 and fails on
  // the type alone, while the next row declares 9 and fails on the sum. The oversized body must
  // still be answered with a readable FAILURE, not just a closed connection.
  const Case cases[] = {
      {"fields swapped", "InsertImage.asp",
       image("WorkerGUID:W\tCaption:c\tWorkerTypeID:1", "5", ""),
       "Field WorkerTypeID out of order: expected as field 5"},
      {"a field too many", "InsertImage.asp",
       image("WorkerGUID:W\tWorkerTypeID:1\tCaption:c", "5", "Extra:1\t"),
       "Unexpected field: Extra"},
      {"size unlike the stored file", "InsertImage.asp",
       image("WorkerGUID:W\tWorkerTypeID:1\tCaption:c", "4", ""),
       "FileSize: 4 does not match the 5 bytes stored"},
      {"estimate file of no known type", "InsertEMSEstimate.asp",
       estimate("10", "EMSEnvelope:" + loc + "\tEMSBogus:" + loc2 + "\t"),
       "Unknown estimate file: EMSBogus"},
      {"estimate size unlike its files", "InsertEMSEstimate.asp",
       estimate("9", "EMSEnvelope:" + loc + "\tEMSVehicle:" + loc2 + "\t"),
       "FileSize: 9 does not match the 10 bytes of the estimate's files"},
      {"file fields swapped", "WriteFile.asp",
       "TransactionGUID:" + txn + "\tFileName:a\tFileSize:1\tFile:x\x04",
       "Field FileName out of order: expected as field 1"},
      {"begin with a field too many", "BeginAttachmentTransaction.asp", "Code:BEGINTRANS\tX:1\t",
       "Unexpected field: X"},
      {"text body past 64 KB", "ReadMIE.asp", "GUID:" + std::string(70000, 'x') + "\t",
       "Request too large"},
  };
  for (const Case& c : cases) {
    auto f = Post(c.page, c.body);
    EXPECT_EQ(Status(f), "FAILURE") << c.what;
    EXPECT_NE(Error(f).find(c.error), std::string::npos) << c.what << ": " << Error(f);
  }
  // A refused insert must leave no item behind, not even a partial one.
  EXPECT_EQ(server_.Dump()["transactions"][0]["items"].size(), 0u);
  // The same builder with the right total is accepted, which shows that the estimate rows above
  // failed because of what they changed and not because of the shared fields.
  auto ok = Post("InsertEMSEstimate.asp",
                 estimate("10", "EMSEnvelope:" + loc + "\tEMSVehicle:" + loc2 + "\t"));
  EXPECT_EQ(Status(ok), "SUCCESS") << Error(ok);
}

TEST_F(ServerTest, PagePathsAreMatchedWholeWithoutRegardToCase) {
  httplib::Client client("127.0.0.1", server_.port());
  auto upper = client.Post("/DATAUP/BEGINATTACHMENTTRANSACTION.ASP", "Code:BEGINTRANS\t", "");
  ASSERT_TRUE(upper);
  EXPECT_EQ(Status(SplitFields(upper->body)), "SUCCESS");
  // An unknown name in the right folder, a folder that merely starts with "dataup", and a known
  // page outside the folder: a match on a prefix or on the last part of the path would let one of
  // the latter two through.
  for (const char* path : {"/DATAUP/x.asp", "/dataupx/WriteFile.asp", "/WriteFile.asp"}) {
    auto res = client.Post(path, "x", "");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_NE(Error(SplitFields(res->body)).find("Unknown page"), std::string::npos) << path;
  }
  auto get = client.Get("/dataup/ReadMIE.asp");
  ASSERT_TRUE(get);
  // The page exists, so the wrong method gives 405 where an unknown path gives 404.
  EXPECT_EQ(get->status, 405);
}

TEST(ServerListen, AnEmptyHostMeansLoopbackAndTheUrlNamesIt) {
  // Port 0 lets the system pick a free port, so the expected URL has to be built from the port the
  // server reports.
  DataupServer server({"--listen", ":0"});
  ASSERT_TRUE(server.running());
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
}

TEST(ServerLimits, ConnectionsBeyondTheCapAreClosedAtOnce) {
  // One event loop, so that the cap is not shared out between loops; no idle time-out to help.
  DataupServer server({"--max-connections", "3", "--threads", "1", "--timeout", "600"});
  ASSERT_TRUE(server.running());
  std::vector<std::unique_ptr<RawConnection>> held;
  // Waiting for a reply before opening the next connection makes sure that the server has accepted
  // and counted this one. Without it the fourth connection could arrive before the first three
  // were counted.
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server.port()));
    int status = 0;
    std::string reply;
    ASSERT_TRUE(held.back()->SendPost("/dataup/ReadMIE.asp", "GUID:x\t"));
    ASSERT_TRUE(held.back()->ReadReply(&status, &reply)) << "connection " << i;
  }
  RawConnection refused(server.port());
  EXPECT_TRUE(refused.WaitClosed()) << "the connection over the cap was not closed";
  // Destroying the connection object gives its place back.
  held.pop_back();
  // The freed place is taken again once the server has seen the close.
  std::string reply;
  // An empty reply means that the server has not yet made room. The loop sleeps 10 ms between
  // tries, so it gives up after about 30 seconds of waiting.
  for (int i = 0; i < 3000 && reply.empty(); ++i) {
    reply = brisken::testing::PostOnce(server.port(), "/dataup/ReadMIE.asp", "GUID:x\t");
    if (reply.empty()) usleep(10000);
  }
  EXPECT_NE(reply, "");
}

// Serves the subfolder web while secret.txt lies beside it, then tries several ways to reach that
// file: climbing with "..", the same percent-encoded, and a link inside the folder.
TEST(ServerStatic, ServesPlainFilesOfItsFolderOnly) {
  TempDir root;
  std::string web = root.Sub("web");
  root.WriteFile("web/index.html", "<html>claims</html>");
  root.WriteFile("web/io.js", "export {}");
  root.WriteFile("web/io.d.ts", "export {}");
  root.WriteFile("web/site.css", "body{}");
  root.WriteFile("web/logo.png", "PNG");
  root.WriteFile("web/data.json", "{}");
  root.WriteFile("web/sub/page.html", "<p>sub</p>");
  root.WriteFile("secret.txt", "secret");
  ASSERT_EQ(symlink(root.Sub("secret.txt").c_str(), (web + "/link.txt").c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer appears, so a server that opened it
  // like a plain file could hang on this request.
  ASSERT_EQ(mkfifo((web + "/pipe.js").c_str(), 0600), 0);
  DataupServer server({"--static", web});
  ASSERT_TRUE(server.running());
  httplib::Client client("127.0.0.1", server.port());

  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* body;
  };
  // Dots are allowed as long as the path stays inside: "/sub/../sub/./page.html" resolves to the
  // page in sub, while "/sub/../../secret.txt" climbs one level too far. "%2e%2e" is ".." encoded,
  // so the test for climbing has to hold after decoding. The row for io.d.ts needs a type of its
  // own, different from plain script files.
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<html>claims</html>"},
      {"/io.js", 200, "text/javascript; charset=utf-8", "export {}"},
      {"/io.d.ts", 200, "application/typescript; charset=utf-8", "export {}"},
      {"/site.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/logo.png", 200, "image/png", "PNG"},
      {"/data.json", 200, "application/json", "{}"},
      {"/sub/../sub/./page.html", 200, "text/html; charset=utf-8", "<p>sub</p>"},
      {"/../secret.txt", 404, nullptr, nullptr},
      {"/sub/../../secret.txt", 404, nullptr, nullptr},
      {"/%2e%2e/secret.txt", 404, nullptr, nullptr},
      {"/link.txt", 404, nullptr, nullptr},
      {"/pipe.js", 404, nullptr, nullptr},
      {"/missing.html", 404, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    // The 404 rows have null pointers for type and body, which must not be compared with strings.
    if (c.status == 200) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
      EXPECT_EQ(res->body, c.body) << c.path;
    }
    // Several refused paths contain the word themselves, so this also forbids an error text that
    // repeats the requested path.
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << c.path;
  }
  auto post = client.Post("/io.js", "x", "");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  // The pages are served beside the folder.
  auto begin = client.Post("/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t", "");
  ASSERT_TRUE(begin);
  EXPECT_EQ(FindValue(SplitFields(begin->body), "Status"), "SUCCESS");
}

TEST_F(ServerTest, UnknownPageIsRefusedWithAMessage) {
  httplib::Client client("127.0.0.1", server_.port());
  auto res = client.Post("/dataup/Nothing.asp", "x", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // Even with status 404 the body is in the usual field format, so a client can show the message.
  EXPECT_NE(Error(SplitFields(res->body)).find("Unknown page"), std::string::npos);
}

TEST_F(ServerTest, ReadPagesAnswerSeededAssignmentsAndMieFiles) {
  TempDir files;
  // The length is given because the text holds a null byte, at which a plain C string would end.
  // It adds up to 13 characters up to TABS, then 0x04, the null and the three of "end", 18 in all.
  std::string envelope = std::string("ENV\tWITH\tTABS\x04\0end", 18);
  std::string env_path = files.WriteFile("env", envelope);
  std::string ad1_path = files.WriteFile("parts/CCC201ad1", "ad1 bytes");
  std::string mie_path = files.WriteFile("mie", "MIE\tDATA");
  // Seeding runs as a separate command while the server is already up, so the running server has
  // to see data that another process stored.
  ASSERT_EQ(server_.RunCommand("seed-assignment",
                               {"--guid", "{A1}", "--claim", "C-1", "--policy", "P-2", "--company",
                                "Acme", "--basename", "BASE", "--part", "EMSEnvelope=" + env_path,
                                "--parts", files.Sub("parts")}),
            0);
  ASSERT_EQ(server_.RunCommand("seed-mie", {"--guid", "{M1}", "--file", mie_path}), 0);

  auto a = Post("ReadAssignment.asp", "GUID:{A1}\t");
  EXPECT_EQ(Status(a), "SUCCESS");
  EXPECT_EQ(FindValue(a, "ClaimNumber"), "C-1");
  EXPECT_EQ(FindValue(a, "PolicyNumber"), "P-2");
  EXPECT_EQ(FindValue(a, "CompanyName"), "Acme");
  EXPECT_EQ(FindValue(Post("ReadAssignmentBasename.asp", "GUID:{A1}\t"), "Basename"), "BASE");

  httplib::Client client("127.0.0.1", server_.port());
  // Posted without the helper because the export contains TABs, and splitting it into fields would
  // break it apart. Comparing the raw body also checks that ExportSize gives the payload's length,
  // 18 here.
  auto exp = client.Post("/dataup/ReadAssignmentExport.asp", "GUID:{A1}\tExportField:EMSEnvelope\t",
                         "text/plain");
  ASSERT_TRUE(exp);
  EXPECT_EQ(exp->body, "Status:SUCCESS\tExportSize:18\tExport:" + envelope + "\t");
  auto part = client.Post("/dataup/ReadAssignmentEMS.asp", "GUID:{A1}\tExportField:CCC201ad1\t",
                          "text/plain");
  EXPECT_EQ(part->body, "Status:SUCCESS\tExportSize:9\tExport:ad1 bytes\t");
  // A part that was not seeded is a success of size 0, unlike an unknown GUID, which is a failure.
  auto absent = client.Post("/dataup/ReadAssignmentEMS.asp", "GUID:{A1}\tExportField:CCC201veh\t",
                            "text/plain");
  EXPECT_EQ(absent->body, "Status:SUCCESS\tExportSize:0\tExport:\t");
  auto mie = client.Post("/dataup/ReadMIE.asp", "GUID:{M1}\t", "text/plain");
  EXPECT_EQ(mie->body, "Status:SUCCESS\tExportSize:8\tExport:MIE\tDATA\t");

  for (const char* page : {"ReadAssignment.asp", "ReadAssignmentBasename.asp", "ReadMIE.asp"}) {
    auto f = Post(page, "GUID:{UNKNOWN}\t");
    EXPECT_EQ(Status(f), "FAILURE") << page;
    EXPECT_NE(Error(f).find("not found"), std::string::npos) << page;
  }
}

TEST(ServerFaults, PlannedFaultsHitTheirCallOnly) {
  // A rule names the page, which call to that page it applies to, and the kind of fault, with an
  // optional text. The second rule spells the page with its folder and in lower case, yet must
  // count the same calls as the others. Calls 2 to 5 are planned, so 1 and 6 have to go through
  // untouched.
  DataupServer server({"--fault", "BeginAttachmentTransaction.asp:2:fail:Disk is full", "--fault",
                       "/dataup/beginattachmenttransaction.asp:3:nostatus", "--fault",
                       "BeginAttachmentTransaction.asp:4:garbage", "--fault",
                       "BeginAttachmentTransaction.asp:5:drop"});
  ASSERT_TRUE(server.running());
  httplib::Client client("127.0.0.1", server.port());
  auto post = [&] {
    return client.Post("/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t", "text/plain");
  };
  auto r1 = post();
  EXPECT_EQ(FindValue(SplitFields(r1->body), "Status"), "SUCCESS");
  auto r2 = post();
  EXPECT_EQ(r2->body, "Status:FAILURE\tErrorMessage:Disk is full\t");
  auto r3 = post();
  // The reply can be read but has no Status, a different failure from the next one, where no
  // fields can be made out at all.
  EXPECT_FALSE(FindValue(SplitFields(r3->body), "Status"));
  auto r4 = post();
  EXPECT_TRUE(SplitFields(r4->body).empty());
  auto r5 = post();
  EXPECT_FALSE(r5);  // the connection closed with the reply cut short
  auto r6 = post();
  EXPECT_EQ(FindValue(SplitFields(r6->body), "Status"), "SUCCESS");
  // Refused calls did nothing: only the first and the last began a transaction... and the
  // dropped one, which did its work before its reply was cut.
  EXPECT_EQ(server.Dump()["transactions"].size(), 3u);
}

TEST(ServerFaults, StallFromAFaultFileOutlastsAClientTimeout) {
  TempDir dir;
  // The rules file has a comment, a blank line, leading spaces and a Windows line ending, all of
  // which must be skipped or trimmed for the rule to take effect.
  std::string rules =
      dir.WriteFile("faults", "# planned for this test\n\n  ReadMIE.asp:1:stall:3000\r\n");
  DataupServer server({"--faults", rules});
  ASSERT_TRUE(server.running());
  httplib::Client client("127.0.0.1", server.port());
  // The second argument is in microseconds, so the client gives up after 0.3 s, well before the
  // stall of 3000 ms ends.
  client.set_read_timeout(0, 300000);
  auto res = client.Post("/dataup/ReadMIE.asp", "GUID:x\t", "text/plain");
  EXPECT_FALSE(res);
  // A read error shows that the connection was made and the request sent, so the wait for the
  // reply is what failed.
  EXPECT_EQ(res.error(), httplib::Error::Read);
}

TEST(ServerCommands, BadArgumentsAreReportedNotGuessed) {
  TempDir dir;
  const std::string bin = DataupServer::Binary(), data = dir.Sub("data");
  std::string file = dir.WriteFile("part", "bytes");
  struct Case {
    std::vector<std::string> argv;
    int code;
    std::string says;  // on stderr; "" for none
  };
  // Exit code 2 stands for a command line that is wrong in itself, and 1 for one that is well
  // formed but fails on what it finds, such as an unreadable file or a folder without a store.
  const std::vector<Case> cases = {
      {{"--listen", "127.0.0.1:0", "--data", data, "--fault", "WriteFile.asp:x:fail"}, 2, ""},
      {{"seed-mie", "--data", data}, 2, "--guid and --file are required"},
      {{"seed-mie", "--data", data, "--guid", "{M}", "--file", dir.Sub("missing")},
       1,
       "cannot read"},
      {{"seed-mie", "--data", data, "--guid", "{M}", "--file", dir.path()}, 1, "cannot read"},
      {{"seed-assignment", "--data", data, "--guid", "{A}", "--part", "Bogus=" + file},
       2,
       "unknown part 'Bogus'"},
      {{"check", "--data", dir.Sub("nowhere")}, 1, "no store in"},
      {{"dump", "--data", dir.Sub("nowhere")}, 1, "no store in"},
      {{"dump", "--data", data, "--bogus"}, 2, "unknown argument '--bogus'"},
  };
  for (const Case& c : cases) {
    // The shell sends stderr to stdout so that RunProgram's output includes the messages. The
    // program's path becomes $0 and the arguments that follow become $@, which avoids quoting
    // them; exec replaces the shell, so the exit code is the program's own.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", bin};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    // Uses the first two arguments as a label, so a new row needs at least two.
    SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
    std::string out;
    EXPECT_EQ(brisken::testing::RunProgram(argv, &out), c.code) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    // A mistake is named on its own, not buried in the usage.
    EXPECT_EQ(out.find("usage:"), std::string::npos) << out;
  }
  // Nothing was made where nothing was.
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("nowhere")));

  std::string out;
  // Asking for help is not a mistake: it exits with 0 and is where the usage does appear.
  EXPECT_EQ(brisken::testing::RunProgram({bin, "dump", "--help"}, &out), 0);
  EXPECT_NE(out.find("usage:"), std::string::npos);
  // A bare number is a port.
  EXPECT_EQ(brisken::testing::RunProgram(
                {"/usr/bin/timeout", "3", bin, "--listen", "0", "--data", data}, &out),
            124);
  EXPECT_NE(out.find("listening on http://127.0.0.1:"), std::string::npos) << out;
}

// Without a static folder, "/" answers with a text index of the pages. The newline in the searched
// text makes sure that a page's path ends its line.
TEST_F(ServerTest, TheRootListsThePages) {
  std::string index = httplib::Client("127.0.0.1", server_.port()).Get("/")->body;
  EXPECT_NE(index.find("/dataup/BeginAttachmentTransaction.asp\n"), std::string::npos) << index;
  EXPECT_NE(index.find("/dataup/AppendToFile.asp\n"), std::string::npos) << index;
  EXPECT_NE(index.find("docs/protocol.md"), std::string::npos) << index;
}

}  // namespace

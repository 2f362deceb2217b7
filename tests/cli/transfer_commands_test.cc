// upload, deliver and deliver-mie run as a user would, against the reference server on loopback,
// with no manual registration of the poster.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/dataup_server.h"
#include "tests/support/run_cli.h"

namespace brisken {
namespace {

using testing::ReadFileBytes;

// All commands of a test run in the one temporary home, so what Set stores is in force for the Cli
// calls after it.
class TransferCommandsTest : public ::testing::Test {
 protected:
  // Passes on the standard output alone. A test that needs the error output or a time limit calls
  // RunCli itself.
  int Cli(const std::vector<std::string>& args, std::string* out) {
    const testing::ProgramResult result = testing::RunCli(dir_.path(), args);
    *out = result.out;
    return result.status;
  }
  // ASSERT_EQ needs a function that returns void, and on failure it leaves just this helper: the
  // test goes on with the setting missing.
  void Set(const std::string& key, const std::string& value) {
    std::string out;
    ASSERT_EQ(Cli({"settings", "set", key, value}, &out), 0);
  }
  // Makes a folder in the temporary home for a delivery to write to, and returns its full path.
  std::string Folder(const std::string& name) {
    const std::string path = dir_.Sub(name);
    ::mkdir(path.c_str(), 0700);
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(TransferCommandsTest, UploadSendsEveryKindOfItemInOneCommittedTransaction) {
  testing::DataupServer server;
  ASSERT_EQ(server.RunCommand("seed-assignment", {"--guid", "{A}", "--claim", "C-7"}), 0);
  const std::string photo = dir_.Sub("big.jpg");
  testing::JpegPlan plan;
  // Wider than the 640 pixels expected after the upload, so a photo sent without being reduced
  // would be noticed.
  plan.width = 1600;
  plan.height = 1200;
  testing::MakeJpeg(photo, plan);
  const std::string pdf = dir_.WriteFile("ro.pdf", "%PDF-1.4 repair order\n%%EOF\n");
  const std::string notes = dir_.WriteFile("notes.txt", "shop notes");
  std::string out;
  ASSERT_EQ(
      Cli({"--json", "upload", "--server", server.server_name(), "--assignment", "{A}", "--worker",
           "{W}", "--worker-type", "7", "--photo", photo, "--pdf", pdf, "--file", notes},
          &out),
      0)
      << out;
  nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["status"], "COMPLETE");
  // The events come in the order they were raised, so the first one is the busy report and the
  // list stays at two however many items are sent.
  EXPECT_EQ(j["events"].size(), 2u);
  EXPECT_EQ(j["events"][0]["status"], "BUSY");
  EXPECT_EQ(j["steps"], 5);

  nlohmann::json tx = server.Dump()["transactions"][0];
  EXPECT_EQ(tx["state"], "committed");
  ASSERT_EQ(tx["items"].size(), 3u);
  // The dump names a stored file by its location, and an item refers to it through its Location
  // field. This map leads from the location to the path on disk, so the bytes the server kept can
  // be compared.
  std::map<std::string, std::string> stored;
  for (const auto& f : tx["files"]) stored[f["location"]] = f["path"];
  // Fields are name and value pairs. An item without a Location gives an empty string, which
  // matches no stored file.
  auto location = [&](int item) {
    for (const auto& f : tx["items"][item]["fields"])
      if (f[0] == "Location") return f[1].get<std::string>();
    return std::string();
  };
  // The items arrive as document, photo, file, although the command line named the photo first.
  EXPECT_EQ(ReadFileBytes(stored[location(0)]), ReadFileBytes(pdf));
  EXPECT_EQ(testing::DecodeJpeg(stored[location(1)]).width, 640);  // reduced on attach
  EXPECT_EQ(ReadFileBytes(stored[location(2)]), "shop notes");

  // A missing item is refused before anything is sent.
  EXPECT_EQ(Cli({"upload", "--server", server.server_name(), "--assignment", "{A}", "--worker",
                 "{W}", "--worker-type", "7", "--file", dir_.Sub("missing")},
                &out),
            1);
  // Still the one transaction from the first upload, so the refused one did not even begin
  // another.
  EXPECT_EQ(server.Dump()["transactions"].size(), 1u);
}

TEST_F(TransferCommandsTest, JsonAlwaysPrintsOneObjectWithTheReason) {
  // No assignment is seeded here, so {A} is unknown to this server as well. The missing photo case
  // still expects the attach error, which shows that attaching comes before the assignment is
  // looked up.
  testing::DataupServer server;
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Compared as a prefix. The missing photo case stops after the colon, as the rest is the
    // reason given for the failed attach.
    std::string detail;
  } cases[] = {
      {"dead server",
       {"--server", "127.0.0.1:1", "--assignment", "{A}"},
       "cannot connect to 127.0.0.1:1: connection refused (12029)"},
      {"unknown assignment",
       {"--server", server.server_name(), "--assignment", "{NOPE}"},
       "Read Error: Assignment not found: {NOPE}"},
      {"missing photo",
       {"--server", server.server_name(), "--assignment", "{A}", "--photo", "/missing.jpg"},
       "cannot attach the photo /missing.jpg: "},
  };
  const std::string note = dir_.WriteFile("note.txt", "a note");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every run has an item: an upload of nothing is refused before any of this is tried.
    std::vector<std::string> args = {"--json",        "upload", "--worker", "{W}",
                                     "--worker-type", "7",      "--file",   note};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(Cli(args, &out), 1);
    // parse throws when other text follows the object, so a progress line or a second object on
    // the output fails the test here.
    const nlohmann::json j = nlohmann::json::parse(out);  // one object, nothing else
    EXPECT_EQ(j["status"], "ERROR");
    EXPECT_EQ(j["message"], "Error Occurred");
    EXPECT_EQ(j["detail"].get<std::string>().substr(0, c.detail.size()), c.detail);
  }
}

// Delivers one assignment twice, first with its questions unanswered and then with --yes, so the
// two runs differ in nothing but the answers.
TEST_F(TransferCommandsTest, DeliverAsksWhichLocationsAndNoTerminalMeansNo) {
  testing::DataupServer server;
  // The base name 77 becomes the name of the delivered file, as in 77.mie below.
  ASSERT_EQ(
      server.RunCommand("seed-assignment", {"--guid", "{A}", "--basename", "77", "--part",
                                            "EMSEnvelope=" + dir_.WriteFile("e", "env"), "--part",
                                            "CCC201env=" + dir_.WriteFile("c", "ccc env"), "--part",
                                            "MIEassign=" + dir_.WriteFile("m", "mie bytes")}),
      0);
  ASSERT_EQ(server.RunCommand("seed-mie", {"--guid", "{M}", "--file", dir_.WriteFile("x", "MIE")}),
            0);
  // Each target has its own folder, so a file written to the wrong place is not mistaken for the
  // right one.
  const std::string ccc = Folder("ccc"), custom = Folder("custom"), mie = Folder("mie");
  Set("EMSImportPath1", ccc);
  Set("EMSEstPlatform1", "EMS: CCC");
  Set("EMSImportPath5", custom);  // the custom format is offered for location 5 only
  Set("EMSEstPlatform6", "Custom #1");
  Set("MIEDelivery", mie);

  std::string out;
  // Without --yes and without a terminal each question counts as no. The command then reports
  // failure and must leave the custom folder without the file.
  EXPECT_EQ(Cli({"deliver", "--server", server.server_name(), "--assignment", "{A}"}, &out), 1);
  EXPECT_NE(::access((custom + "/77.mie").c_str(), F_OK), 0);
  ASSERT_EQ(
      Cli({"--yes", "--json", "deliver", "--server", server.server_name(), "--assignment", "{A}"},
          &out),
      0);  // the CCC layout lacks four of its parts, but the last location written decides
  EXPECT_EQ(ReadFileBytes(custom + "/77.mie"), "mie bytes");

  // Runs without --yes and must still deliver, unlike deliver above.
  ASSERT_EQ(
      Cli({"--json", "deliver-mie", "--server", server.server_name(), "--estimate-guid", "{M}"},
          &out),
      0);
  nlohmann::json j = nlohmann::json::parse(out);
  ASSERT_EQ(j["delivered"].size(), 1u);
  // The report gives the full path of the written file, so the test need not know how it was
  // named.
  EXPECT_EQ(ReadFileBytes(j["delivered"][0]), "MIE");
}

// An unattended run against a server that fails every step ends: each answer --yes gives counts
// against --retries, the waits between rounds grow and are shown, and the last error is reported.
TEST_F(TransferCommandsTest, YesAgainstAFailingServerEndsAfterItsRetries) {
  // Makes calls 1 to 40 of InsertFileAttachment.asp fail. That is far more than two retries can
  // use up, so no attempt gets through by outlasting the faults.
  std::vector<std::string> faults;
  for (int k = 1; k <= 40; ++k) {
    faults.push_back("--fault");
    faults.push_back("InsertFileAttachment.asp:" + std::to_string(k) + ":fail:Disk full");
  }
  testing::DataupServer server(faults);
  ASSERT_EQ(server.RunCommand("seed-assignment", {"--guid", "{A}"}), 0);
  const std::string notes = dir_.WriteFile("notes.txt", "shop notes");
  // The last argument limits how long the run may take. A command that kept answering its own
  // question would otherwise hang the test; here it sets timed_out.
  const testing::ProgramResult r =
      testing::RunCli(dir_.path(),
                      {"--yes", "upload", "--server", server.server_name(), "--assignment", "{A}",
                       "--worker", "{W}", "--worker-type", "7", "--file", notes, "--retries", "2"},
                      60);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  // Counts how often the question was printed. Each search starts one character past the last hit,
  // so the same one is not counted twice.
  size_t questions = 0;
  for (size_t at = r.err.find("resume sending?"); at != std::string::npos;
       at = r.err.find("resume sending?", at + 1))
    ++questions;
  // With --retries 2 the question may be answered yes twice, which also gives the two waits of 1 s
  // and 2 s.
  EXPECT_EQ(questions, 2u) << r.err;
  EXPECT_NE(r.err.find("Waiting 1 s before trying again"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Waiting 2 s before trying again"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Disk full"), std::string::npos);
  EXPECT_NE(r.out.find("ERROR"), std::string::npos);
  // The faults spare the page that begins a transaction, so there is one to look at, and it must
  // not have been committed.
  EXPECT_NE(server.Dump()["transactions"][0]["state"], "committed");
}

// A document's description taken from its file name travels as one field: a TAB in the name
// would end it early.
TEST_F(TransferCommandsTest, ADocumentNameWithATabBecomesAUsableDescription) {
  testing::DataupServer server;
  ASSERT_EQ(server.RunCommand("seed-assignment", {"--guid", "{A}"}), 0);
  // The name holds a real TAB character, which POSIX file systems allow.
  const std::string pdf = dir_.WriteFile("repair\torder.pdf", "%PDF-1.4\n%%EOF\n");
  std::string out;
  ASSERT_EQ(Cli({"upload", "--server", server.server_name(), "--assignment", "{A}", "--worker",
                 "{W}", "--worker-type", "7", "--pdf", pdf},
                &out),
            0)
      << out;
  nlohmann::json tx = server.Dump()["transactions"][0];
  ASSERT_EQ(tx["items"].size(), 1u);
  // Stays empty if the item has no Description, and the comparison below then fails.
  std::string description;
  for (const auto& f : tx["items"][0]["fields"])
    if (f[0] == "Description") description = f[1];
  // The TAB is replaced by an underscore rather than dropped, so the words stay apart.
  EXPECT_EQ(description, "repair_order.pdf");
}

}  // namespace
}  // namespace brisken

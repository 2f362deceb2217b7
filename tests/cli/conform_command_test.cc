// conform against the reference server: every check passes, and a server that gets one step wrong
// (made so by fault injection) is caught at that step and no other.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/dataup_server.h"
#include "tests/support/run_cli.h"

namespace brisken {
namespace {

class ConformCommandTest : public ::testing::Test {
 protected:
  // Runs conform against a fresh server started with faults; the JSON report.
  nlohmann::json Conform(const std::vector<std::string>& faults, int* status) {
    testing::DataupServer server(faults);
    EXPECT_EQ(server.RunCommand("seed-assignment",
                                {"--guid", "{A}", "--claim", "C-1", "--part",
                                 "EMSEnvelope=" + dir_.WriteFile("env", "envelope bytes")}),
              0);
    EXPECT_EQ(
        server.RunCommand("seed-mie", {"--guid", "{M}", "--file", dir_.WriteFile("m", "MIE")}), 0);
    const testing::ProgramResult result =
        testing::RunCli(dir_.path(), {"--json", "conform", "--server", server.server_name(),
                                      "--assignment", "{A}", "--mie", "{M}"});
    *status = result.status;
    return nlohmann::json::parse(result.out);
  }
  testing::TempDir dir_;
};

TEST_F(ConformCommandTest, TheReferenceServerPassesEveryCheck) {
  int status = -1;
  const nlohmann::json report = Conform({}, &status);
  for (const auto& c : report["checks"]) EXPECT_EQ(c["outcome"], "ok") << c.dump(2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report["failed"], 0);
  // Every page is exercised.
  std::set<std::string> pages;
  for (const auto& c : report["checks"]) pages.insert(c["page"]);
  EXPECT_EQ(pages.size(), 13u);
}

TEST_F(ConformCommandTest, AWrongStepIsNamed) {
  struct Case {
    std::string fault, page, what, problem;
  } cases[] = {
      {"AppendToFile.asp:2:fail:Disk full", "AppendToFile.asp", "append 4464 bytes at 65536",
       "expected Status:SUCCESS, the server answered Status:FAILURE with ErrorMessage:Disk full"},
      {"InsertImage.asp:1:fail:nope", "InsertImage.asp", "the photo's record", "nope"},
      {"ReadAssignmentExport.asp:1:garbage", "ReadAssignmentExport.asp",
       "the assignment's envelope (EMSEnvelope)", "the reply has no \"Status\" field"},
      // The second commit is of an unknown transaction: a refusal must still carry a Status.
      {"CommitAttachmentTransaction.asp:2:nostatus", "CommitAttachmentTransaction.asp",
       "commit of an unknown transaction", "the reply has no \"Status\" field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    int status = -1;
    const nlohmann::json report = Conform({"--fault", c.fault}, &status);
    EXPECT_EQ(status, 1);
    std::vector<nlohmann::json> failed;
    for (const auto& check : report["checks"])
      if (check["outcome"] == "FAIL") failed.push_back(check);
    ASSERT_EQ(failed.size(), 1u) << report.dump(2);
    EXPECT_EQ(failed[0]["page"], c.page);
    EXPECT_EQ(failed[0]["what"], c.what);
    EXPECT_NE(failed[0]["problem"].get<std::string>().find(c.problem), std::string::npos)
        << failed[0]["problem"];
  }
}

}  // namespace
}  // namespace brisken

// brisken-cli post, run as a user would after registering the poster with pellam-regsvr.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/dataup_server.h"

namespace brisken {
namespace {

using testing::RunProgram;

// The temporary directory stands in for both the home and the Windows directory, so a poster
// registered by one test is not seen by another.
class PostCommandTest : public ::testing::Test {
 protected:
  // env -i empties the environment, so the command sees just the variables listed here and nothing
  // set on the developer's machine can supply a poster. Returns the exit status, and out receives
  // what was printed.
  int Cli(std::vector<std::string> args, std::string* out) {
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "-i",
                                     "PATH=/usr/bin:/bin",
                                     "HOME=" + dir_.path(),
                                     "BRISKEN_WINDIR=" + dir_.path(),
                                     BRISKEN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, out);
  }
  testing::TempDir dir_;
};

TEST_F(PostCommandTest, PostsThroughTheRegisteredPosterAndPrintsTheFields) {
  testing::DataupServer server;
  ASSERT_TRUE(server.running());
  std::string out;
  // This failure shows that the success further down comes from the registration in between.
  EXPECT_EQ(Cli({"post", "--server", server.server_name(), "--page",
                 "/dataup/BeginAttachmentTransaction.asp", "--body", "Code:BEGINTRANS\t"},
                &out),
            1);  // nothing registered yet

  // BRISKEN_WINDIR must be the same directory that Cli passes, or post would not find what is
  // registered here.
  ASSERT_EQ(RunProgram({"/usr/bin/env", "BRISKEN_WINDIR=" + dir_.path(), PELLAM_REGSVR,
                        PELLAM_LIBRARY_PATH},
                       &out),
            0);
  ASSERT_EQ(Cli({"--json", "post", "--server", server.server_name(), "--page",
                 "/dataup/BeginAttachmentTransaction.asp", "--body", "Code:BEGINTRANS\t"},
                &out),
            0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["ErrorMessage"], "No Error");
  ASSERT_EQ(j["fields"].size(), 2u);
  EXPECT_EQ(j["fields"][0]["key"], "Status");
  EXPECT_EQ(j["fields"][0]["value"], "SUCCESS");
  // The reply's second field holds the transaction's id, which WriteFile needs below.
  const std::string txn = j["fields"][1]["value"];

  std::string file = dir_.WriteFile("a.txt", "hello");
  // FileSize is the length of hello. The File field comes last and has no value in the body, as
  // its contents come from --file.
  ASSERT_EQ(
      Cli({"post", "--server", server.server_name(), "--page", "/dataup/WriteFile.asp", "--body",
           "FileName:a.txt\tTransactionGUID:" + txn + "\tFileSize:5\tFile:", "--file", file},
          &out),
      0);
  // rfind with position 0 is a prefix test, so the location's value is left open.
  EXPECT_EQ(out.rfind("ErrorMessage: No Error\nStatus:SUCCESS\tLocation:", 0), 0u) << out;

  // A post that cannot connect gives status 1, and 12029 is WinINet's code for that. Leaving out
  // --server and --body gives status 2.
  EXPECT_EQ(Cli({"post", "--server", "127.0.0.1:1", "--page", "/x", "--body", ""}, &out), 1);
  EXPECT_EQ(out, "ErrorMessage: InternetConnect failed, error 12029\n");
  EXPECT_EQ(Cli({"post", "--page", "/x"}, &out), 2);
}

}  // namespace
}  // namespace brisken

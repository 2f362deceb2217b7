// Runs brisken-cli as a user would, in an empty home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ini_file.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace brisken {
namespace {

// Each test has its own temporary home, so settings and session slots left by one test cannot
// reach another. Within a test the runs share that home, which is how one run sees what an earlier
// one wrote.
class CliTest : public ::testing::Test {
 protected:
  // For tests that need only the exit status and standard output; RunCli below also hands back
  // standard error, where refusals and hints are checked. A time-out is recorded as a failure but
  // does not stop the test.
  int Run(const std::vector<std::string>& args, std::string* out) {
    testing::ProgramResult r = testing::RunCli(dir.path(), args);
    EXPECT_FALSE(r.timed_out) << "brisken-cli did not finish: " << r.err;
    *out = r.out;
    return r.status;
  }

  testing::ProgramResult RunCli(const std::vector<std::string>& args) {
    testing::ProgramResult r = testing::RunCli(dir.path(), args);
    EXPECT_FALSE(r.timed_out) << "brisken-cli did not finish: " << r.err;
    return r;
  }
  // Reads the file directly, not through the CLI, to check what was really stored. "<missing>"
  // tells a key that is absent from one that is there with an empty value.
  std::string Ini(const std::string& key) {
    return platform::GetPrivateProfileString("LocalSettings", key, "<missing>", 255,
                                             dir.Sub("windows/ZamtLocal.ini"));
  }

  testing::TempDir dir;
};

TEST_F(CliTest, InitClaimsSlotsInTurn) {
  std::string out;
  ASSERT_EQ(Run({"--json", "init"}, &out), 0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["command_status"], "OK");
  EXPECT_EQ(j["session_folder"], dir.path() + "/cache/RuvoClient/IEUser1");
  EXPECT_EQ(j["version"], "4.0.6");
  // The first process has ended by now, yet its slot still counts as taken: IEUser1 is followed by
  // IEUser2.
  ASSERT_EQ(Run({"--json", "init"}, &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["session_folder"], dir.path() + "/cache/RuvoClient/IEUser2");
}

TEST_F(CliTest, SettingsCreatesTheFileAndWritesKeys) {
  std::string out;
  // Merely showing the settings creates the file, and keys nobody has set are reported with their
  // defaults.
  ASSERT_EQ(Run({"--json", "settings"}, &out), 0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["file"], dir.path() + "/windows/ZamtLocal.ini");
  EXPECT_EQ(j["settings"]["EMSEstPlatform6"], "*not defined");
  EXPECT_EQ(j["settings"]["PDFDriver"], 0);
  EXPECT_EQ(j["settings"]["MIEDelivery"], dir.path() + "/Zamt/ImportMIE");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/windows/ZamtLocal.ini"));

  std::filesystem::create_directories(dir.Sub("estimates"));
  // The spaces around the path are deliberate: they must be trimmed before the folder is looked up
  // and stored.
  ASSERT_EQ(
      Run({"--json", "settings", "set", "EMSExportPath2", " " + dir.Sub("estimates") + " "}, &out),
      0);
  EXPECT_EQ(nlohmann::json::parse(out)["settings"]["EMSExportPath2"], dir.Sub("estimates"));
  ASSERT_EQ(Run({"settings"}, &out), 0);
  EXPECT_NE(out.find("EMSExportPath2=" + dir.Sub("estimates") + "\n"), std::string::npos);
}

// Each bad value is refused with what the key takes, and the file keeps what it held.
TEST_F(CliTest, SettingsSetTakesOnlyWhatIsValid) {
  std::filesystem::create_directories(dir.Sub("estimates"));
  // Gives EMSExportPath1 a good value first, so the refused "/does/not/exist" below has something
  // it could wrongly overwrite.
  ASSERT_EQ(RunCli({"settings", "set", "EMSExportPath1", dir.Sub("estimates")}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } refused[] = {
      {{"NoSuchKey", "5"}, "unknown setting 'NoSuchKey'"},
      {{"EMSExportPat1", "/x"}, "did you mean 'EMSExportPath1'?"},
      {{"ImageAcqMethod", "abc"}, "ImageAcqMethod takes a whole number"},
      {{"EMSEstPlatform1", "Bogus"}, "EMSEstPlatform1 takes \"EMS: Audatex\""},
      {{"EMSExportPath1", "/does/not/exist"}, "no folder at /does/not/exist"},
      {{"PDFDriver", "7"}, "PDFDriver takes 0 (Default Driver), 1 (Win2PDF), 99 (None)"},
  };
  // A refused value counts as a usage error, status 2, and the message goes to standard error.
  for (const Case& c : refused) {
    std::vector<std::string> args = {"settings", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::ProgramResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_NE(RunCli({"settings", "set", "NoSuchKey", "5"}).err.find("MonitorPDFPath"),
            std::string::npos);
  EXPECT_EQ(Ini("EMSExportPath1"), dir.Sub("estimates"));
  EXPECT_EQ(Ini("NoSuchKey"), "<missing>");
  // Empty, not "<missing>": the key is in the file without a value, and the refused "abc" did not
  // get there.
  EXPECT_EQ(Ini("ImageAcqMethod"), "");

  // A folder that will exist later is taken when asked for.
  EXPECT_EQ(RunCli({"settings", "set", "EMSExportPath1", "/mnt/later", "--force"}).status, 0);
  EXPECT_EQ(Ini("EMSExportPath1"), "/mnt/later");
  // A choice may be given by its name; what is stored is its number, so None becomes 99.
  EXPECT_EQ(RunCli({"settings", "set", "PDFDriver", "None"}).status, 0);
  EXPECT_EQ(Ini("PDFDriver"), "99");
}

TEST_F(CliTest, SettingsListExplainsEveryKey) {
  testing::ProgramResult r = RunCli({"settings", "list"});
  ASSERT_EQ(r.status, 0);
  // The newline put before both the output and the text makes each text match only at the start of
  // a line, the first line included.
  for (const char* line :
       {"Limit EMS Date: ", "EMSEstPlatform6: delivery format of delivery location 5",
        "EMSExportPath3: EMS estimate folder 3", "PDFSourcePath2: "})
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + line), std::string::npos) << line;
  // Pins the number of lines, so adding or removing a listed key means changing this count.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 26);
}

// An empty list says where it looked and how to set the folders.
TEST_F(CliTest, EstimateListWithoutEstimatesSaysWhereItLooked) {
  // Finding nothing is no failure: the status stays 0 and the advice goes to standard error, apart
  // from the list itself.
  testing::ProgramResult r = RunCli({"estimate", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("no estimate folder is set"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("brisken-cli settings set EMSExportPath1 FOLDER"), std::string::npos);

  std::filesystem::create_directories(dir.Sub("empty"));
  ASSERT_EQ(RunCli({"settings", "set", "EMSExportPath2", dir.Sub("empty")}).status, 0);
  // Needs --force because /gone does not exist. With location 2 empty and location 4 absent, the
  // next listing must tell the two apart.
  ASSERT_EQ(RunCli({"settings", "set", "EMSExportPath4", "/gone", "--force"}).status, 0);
  r = RunCli({"estimate", "list"});
  EXPECT_NE(r.err.find("EMSExportPath2 = " + dir.Sub("empty") + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("EMSExportPath4 = /gone (no such folder)"), std::string::npos) << r.err;
}

// --help and --version answer at every level, exit 0 and run nothing.
TEST_F(CliTest, HelpAndVersionAtEveryLevel) {
  // The last word of each entry decides what is expected: "--version" wants the version line,
  // anything else the usage text. The deliver entry lacks its assignment, so help has to win over
  // the check for missing options.
  const std::vector<std::vector<std::string>> asks = {
      {"--help"},
      {"-h"},
      {"help"},
      {"help", "upload"},
      {"--version"},
      {"upload", "--help"},
      {"photo", "--help"},
      {"photo", "shrink", "-h"},
      {"settings", "set", "--help"},
      {"estimate", "list", "--version"},
      {"init", "--help"},
      {"init", "-h"},
      {"deliver", "--server", "x", "--help"},
  };
  for (const auto& args : asks) {
    testing::ProgramResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << args[0] << " " << args.back() << ": " << r.err;
    EXPECT_NE(r.out.find(args.back() == "--version" ? "brisken-cli 4.0.6" : "usage: brisken-cli"),
              std::string::npos)
        << args[0] << ": " << r.out;
  }
  EXPECT_NE(RunCli({"upload", "--help"}).out.find("upload --server HOST[:PORT] [--secure]"),
            std::string::npos);
  // init --help claimed (and emptied) a session slot before.
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("cache/RuvoClient")));
}

TEST_F(CliTest, BadOptionsAreNamed) {
  // Each text need only occur somewhere in standard error. An empty --body is a value like any
  // other, so the first post case complains about the server alone; in the second, --page after
  // --server is read as the next option and not as the server's name.
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"upload", "--serverr", "h", "--assignment", "G", "--worker", "W", "--worker-type", "T"},
       "unknown option --serverr; did you mean --server?"},
      {{"post", "--page", "/p", "--body", ""}, "missing option --server HOST[:PORT]"},
      {{"photo", "list", "--vin"}, "option --vin needs a value (V)"},
      {{"post", "--server", "--page", "/p", "--body", ""}, "option --server needs a value"},
      {{"deliver", "--server", "a", "--server", "b", "--assignment", "G"},
       "option --server given twice"},
      {{"init", "--frobnicate"}, "unknown option --frobnicate for 'init'"},
      {{"estimate", "info"}, "'estimate info' needs PATH.env"},
      {{"settings", "extra"}, "too many arguments for 'settings'"},
      {{"--yes", "--no", "init"}, "--yes and --no cannot be given together"},
      {{"uplaod"}, "unknown command 'uplaod'; did you mean 'upload'?"},
      {{"photo", "frob"}, "unknown command 'photo frob'"},
  };
  for (const Case& c : cases) {
    testing::ProgramResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("cache/RuvoClient")));
}

// Refused before a session folder is claimed or a server is asked anything.
TEST_F(CliTest, UploadWithoutItemsOrWithAFalsePdfIsRefused) {
  // Complete except for something to send, so the missing items are the only thing left to refuse.
  const std::vector<std::string> upload = {"upload", "--server", "127.0.0.1:1", "--assignment",
                                           "{A}",    "--worker", "W",           "--worker-type",
                                           "T"};
  testing::ProgramResult r = RunCli(upload);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nothing to upload"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("cache/RuvoClient")));

  std::vector<std::string> with_pdf = upload;
  // The name ends in .pdf but the content is plain text, so the content must be what is judged.
  // This is status 1, not the 2 of a faulty command line.
  with_pdf.insert(with_pdf.end(), {"--pdf", dir.WriteFile("notes.pdf", "just some text\n")});
  r = RunCli(with_pdf);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("notes.pdf: it is not a PDF file"), std::string::npos) << r.err;
}

TEST_F(CliTest, BadCommandLines) {
  std::string out;
  EXPECT_EQ(Run({"frobnicate"}, &out), 2);
  EXPECT_EQ(Run({"settings", "set", "OnlyKey"}, &out), 2);
  // No arguments at all is an error too, unlike asking for help, which exits 0.
  EXPECT_EQ(Run({}, &out), 2);
}

// Writers in several processes at once: each one's last value must survive the others' writes.
TEST_F(CliTest, ConcurrentSettingsWritersKeepEveryKey) {
  constexpr int kWriters = 4, kRounds = 25;
  // The folders must exist before the writers start, since settings set refuses a path with no
  // folder.
  for (int k = 0; k < kRounds; ++k) std::filesystem::create_directories(dir.Sub(std::to_string(k)));
  // Each writer has keys of its own and writes them in turn, a different folder each round.
  auto key_of = [](int writer, int round) {
    const char* kinds[] = {"EMSImportPath", "EMSExportPath"};
    return kinds[round % 2] + std::to_string(writer + 1);
  };
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // w and key_of are copied because the thread outlives this turn of the loop.
    writers.emplace_back([this, w, key_of] {
      for (int k = 0; k < kRounds; ++k) {
        testing::ProgramResult r = testing::RunCli(
            dir.path(), {"settings", "set", key_of(w, k), dir.Sub(std::to_string(k))});
        EXPECT_EQ(r.status, 0) << key_of(w, k) << ": " << r.err;
      }
    });
  }
  // All writers must be done before the file is read, or a value still on its way would look lost.
  for (std::thread& t : writers) t.join();
  int kept = 0;
  for (int w = 0; w < kWriters; ++w) {
    // Rounds 24 and 23 are the last to touch the import and the export key, so those two hold each
    // writer's final values. Each match adds 1, up to 8 for four writers.
    kept += Ini(key_of(w, kRounds - 1)) == dir.Sub(std::to_string(kRounds - 1));
    kept += Ini(key_of(w, kRounds - 2)) == dir.Sub(std::to_string(kRounds - 2));
  }
  EXPECT_EQ(kept, 2 * kWriters);
}

// A settings file that cannot be read (here a FIFO, since tests run as root) is neither waited on
// nor replaced by a file holding the one key written.
TEST_F(CliTest, SettingsFileThatCannotBeReadIsLeftAlone) {
  // No CLI run has made this folder yet, and mkfifo does not create parents.
  std::filesystem::create_directories(dir.Sub("windows"));
  ASSERT_EQ(mkfifo(dir.Sub("windows/ZamtLocal.ini").c_str(), 0644), 0);
  std::string out;
  // Opening a FIFO to read normally blocks until a writer comes, so a CLI that waited on it would
  // show up as a time-out in Run.
  EXPECT_EQ(Run({"settings", "set", "ImageDirectory", dir.path()}, &out), 1);
  struct stat st {};
  ASSERT_EQ(lstat(dir.Sub("windows/ZamtLocal.ini").c_str(), &st), 0);
  // Had the settings been written to a new file and moved into place, a regular file would stand
  // here.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace brisken

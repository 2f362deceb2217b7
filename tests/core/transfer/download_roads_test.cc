// The assignment and MIE downloads end to end: the transfer window driven through IO against the
// reference server, writing into delivery folders of the test.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include "core/ems/format_chooser.h"
#include "core/transfer/failure_detail.h"
#include "platform/fs.h"
#include "tests/core/transfer/engine_fixture.h"
#include "tests/support/recording_observer.h"

namespace brisken::transfer {
namespace {

using automation::Variant;
using testing::ReadFileBytes;

const std::vector<std::string> kDone = {"BUSY/Write Assignment to Local Computer",
                                        "COMPLETE/No Errors"};
const std::vector<std::string> kFailed = {"BUSY/Write Assignment to Local Computer",
                                          "ERROR/Error Occurred"};
// The order matters: the Mitchell test pairs entry k with entry k of its list of file endings.
const char* const kMitchellParts[] = {"MIT201env",    "MIT201ad1",    "MIT201ad2",   "MIT201veh",
                                      "MIT201ad1dbt", "MIT201ad2dbt", "MIT201vehdbt"};
const char* const kCCCParts[] = {"CCC201env", "CCC201ad1", "CCC201ad2", "CCC201veh", "CCC201dbt"};

// Answers the format chooser: records its boxes, then acts (OK by default).
class ScriptedChooser : public ems::FormatChooserHost {
 public:
  void ShowModal(ems::FormatChooser& chooser) override {
    for (const ems::FormatBox& box : chooser.boxes())
      boxes.push_back(std::to_string(box.location) + ":" + box.caption);
    if (act) {
      act(chooser);
    } else {
      chooser.Ok();
    }
  }
  std::vector<std::string> boxes;
  std::function<void(ems::FormatChooser&)> act;
};

// Drives whole deliveries: a test starts the server, seeds it through SeedLayout, defines folders
// through Location and then calls RunDeliver or RunMie. before_run_ is the place for hooks that
// need the EngineWatch of the coming run, such as an action at a certain percentage.
class DownloadRoadsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    state_.transfer.format_chooser = &chooser_;
  }
  // Makes delivery location i a new folder with format.
  std::string Location(int i, const std::string& format) {
    const std::string folder = dir_.Sub("deliver" + std::to_string(i));
    ::mkdir(folder.c_str(), 0700);
    // The format of location 5 is stored under number 6, so EMSImportPath5 goes with
    // EMSEstPlatform6; locations 1 to 4 use the same number for both.
    const std::string n = std::to_string(i == 5 ? 6 : i);
    state_.settings.WriteSetting("EMSImportPath" + std::to_string(i), folder);
    state_.settings.WriteSetting("EMSEstPlatform" + n, format);
    return folder;
  }
  // Seeds the envelope export and these parts, each holding "<part> bytes".
  void SeedLayout(const std::vector<std::string>& parts, const std::string& basename = "B1") {
    // The envelope is put in even when parts is empty, which lets a case get past the envelope
    // check and fail later.
    std::map<std::string, std::string> seeded = {{"EMSEnvelope", "envelope"}};
    for (const std::string& p : parts) seeded[p] = p + " bytes";
    SeedAssignment(seeded, basename);
  }
  std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : platform::ListDirectory(folder, "*", true)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> RunMie() {
    return Run([&](automation::IO& io) {
      io.SetEnableMIE(true);
      io.DeliverMIEFile(Variant::Text("{E}"), Variant::Text(server_->server_name()));
    });
  }

  // One CCC location with all its parts, whose folder disappears when the bar reaches percent.
  void CCCFolderGoneAt(int16_t percent) {
    const std::string folder = Location(1, "EMS: CCC");
    SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
    // The lambdas run after this method has returned, so they copy folder and percent instead of
    // referring to them.
    before_run_ = [folder, percent](EngineWatch& watch) {
      watch.on_percent = [folder, percent](int16_t p) {
        if (p == percent) std::filesystem::remove_all(folder);
      };
    };
  }

  ScriptedChooser chooser_;
};

TEST_F(DownloadRoadsTest, MitchellDeliveryWritesSevenFilesUnderOneNumber) {
  StartServer();
  SeedLayout({std::begin(kMitchellParts), std::end(kMitchellParts)});
  const std::string folder = Location(1, "EMS: Mitchell");
  EXPECT_EQ(RunDeliver(), kDone);
  EXPECT_TRUE(chooser_.boxes.empty());  // one location: no chooser
  const std::vector<std::string> names = Names(folder);
  ASSERT_EQ(names.size(), 7u);
  std::smatch m;
  // '.' sorts before 'a', so the envelope A<n>.env comes ahead of A<n>a.ad1 and the others and
  // gives the number all seven share.
  ASSERT_TRUE(std::regex_match(names[0], m, std::regex("(A[0-9]+)\\.env")));
  const std::string base = m[1];
  const std::vector<std::string> endings = {".env",  "a.ad1", "b.ad2", "v.veh",
                                            "a.dbt", "b.dbt", "v.dbt"};
  for (size_t k = 0; k < endings.size(); ++k) {
    EXPECT_EQ(ReadFileBytes(folder + "/" + base + endings[k]),
              std::string(kMitchellParts[k]) + " bytes");
  }
  // The bar goes to 2, 4 and 5, then through 18 steps from 0 * 4 + 7 = 7 to 17 * 4 + 7 = 75, then
  // from 80 to 100 in fives, and to 100 once more at the end. Other tests hook into these values:
  // 51 is step 11, and 75 is the last step before the files are copied.
  std::vector<int16_t> expected = {2, 4, 5};
  for (int j = 0; j < 18; ++j) expected.push_back(static_cast<int16_t>(j * 4 + 7));
  for (int i = 1; i <= 5; ++i) expected.push_back(static_cast<int16_t>(i * 5 + 75));
  expected.push_back(100);
  EXPECT_EQ(watch_->percents, expected);
  EXPECT_TRUE(ui_.boxes.empty());
}

// Events run only between whole changes: the claim shows together with its emptied bar, and a
// Cancel click handled while the window tells of the claim cannot let events run before the bar
// follows; its pump is refused and the delivery goes on.
TEST_F(DownloadRoadsTest, NoEventsRunInTheMiddleOfAChange) {
  StartServer();
  SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
  Location(1, "EMS: CCC");
  std::unique_ptr<testing::RecordingObserver> log;
  // Clicks Cancel from inside the notification of the claim, at a moment when the bar has not yet
  // followed.
  struct ClickOnClaim : ModelObserver {
    TransferEngine* engine = nullptr;
    void ValueChanged(std::string_view name) override {
      if (name == TransferEngine::kClaimLabelsValue) engine->CancelClicked();
    }
  } click;
  before_run_ = [&](EngineWatch&) {
    log = std::make_unique<testing::RecordingObserver>(engine_->notifier(), env_);
    click.engine = engine_.get();
    engine_->notifier().AddObserver(&click);
  };
  EXPECT_EQ(RunDeliver(), kDone);
  // click is a local and engine_ outlives it, so it must leave the notifier before the test
  // returns.
  engine_->notifier().RemoveObserver(&click);
  EXPECT_EQ(engine_->notifier().refused_pumps(), 1);

  const std::vector<std::string> seen = log->Take();
  const auto claim = std::find(seen.begin(), seen.end(), "value claim labels");
  ASSERT_NE(claim, seen.end());
  ASSERT_GE(seen.end() - claim, 5);
  EXPECT_EQ(std::vector<std::string>(claim, claim + 5),
            (std::vector<std::string>{"value claim labels", "value cancel label", "value bar shown",
                                      "value percent", "pump"}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "pump inside a change"), 0);
  EXPECT_GT(std::count(seen.begin(), seen.end(), "pump"), 10);
}

// A delivery that runs out of room half way leaves none of its set under a final name and no
// temporary either, and reports nothing delivered.
TEST_F(DownloadRoadsTest, ADeliveryOntoAFullDiskLeavesNothingBehind) {
  StartServer();
  std::map<std::string, std::string> seeded = {{"EMSEnvelope", "envelope"}};
  // Each 3000-byte file fills one 4 KiB page, so a 16 KiB file system is full after four and the
  // fifth fails.
  for (const char* part : kMitchellParts) seeded[part] = std::string(3000, 'm');
  SeedAssignment(seeded);
  const std::string folder = Location(1, "EMS: Mitchell");
  // Room for four of the seven files.
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
  }
  const std::vector<std::string> events = RunDeliver();
  // The folder is listed while the small file system is still mounted; after the unmount the empty
  // directory beneath would show, and the check would pass whatever was left.
  const std::vector<std::string> left = Names(folder);
  ::umount2(folder.c_str(), MNT_DETACH);
  EXPECT_EQ(events, kFailed);
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_TRUE(engine_->delivered().empty());
}

TEST_F(DownloadRoadsTest, TwoLayoutsInOneRunEachGetTheirOwnParts) {
  StartServer();
  std::vector<std::string> parts(std::begin(kMitchellParts), std::end(kMitchellParts));
  parts.insert(parts.end(), std::begin(kCCCParts), std::end(kCCCParts));
  SeedLayout(parts);
  const std::string mitchell = Location(1, "EMS: Mitchell");
  const std::string ccc = Location(3, "EMS: CCC");
  EXPECT_EQ(RunDeliver(), kDone);
  EXPECT_EQ(chooser_.boxes, (std::vector<std::string>{"1:EMS: Mitchell", "3:EMS: CCC"}));
  EXPECT_EQ(Names(ccc),
            (std::vector<std::string>{"B1.ad1", "B1.ad2", "B1.dbt", "B1.env", "B1.veh"}));
  // Both layouts have an envelope part, so the content shows that CCC got CCC201env and not
  // MIT201env.
  EXPECT_EQ(ReadFileBytes(ccc + "/B1.env"), "CCC201env bytes");
  EXPECT_EQ(ReadFileBytes(ccc + "/B1.dbt"), "CCC201dbt bytes");
  ASSERT_EQ(Names(mitchell).size(), 7u);
  const std::string first = Names(mitchell)[0];  // A<n>.env sorts first
  EXPECT_EQ(ReadFileBytes(mitchell + "/" + first), "MIT201env bytes");
}

TEST_F(DownloadRoadsTest, AFailingFirstLocationAndASucceedingSecondReportSuccess) {
  StartServer();
  SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
  const std::string first = Location(1, "EMS: CCC");
  const std::string second = Location(2, "EMS: CCC");
  before_run_ = [&](EngineWatch& watch) {
    watch.on_percent = [&](int16_t p) {
      // 75 comes after the last part is fetched and before a file is copied, so the folder is
      // still empty and rmdir can remove it.
      if (p == 75) ::rmdir(first.c_str());  // gone after it was chosen
    };
  };
  EXPECT_EQ(RunDeliver(), kDone);
  // One location that succeeds is enough for COMPLETE, and the failure of the other is not shown
  // in a box.
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(Names(second).size(), 5u);
}

TEST_F(DownloadRoadsTest, EveryFailureEndsInOneBoxWithItsMessage) {
  struct Case {
    std::string name;
    // Runs after StartServer, so it can seed the new server, and before RunDeliver.
    std::function<void()> setup;
    std::vector<std::string> faults;
    // An empty title stands for a run that ends in the error event without a box, as when the user
    // backs out of the chooser.
    std::string title, text;
    size_t requests;  // posts the server saw
  } cases[] = {
      {"no location",
       [] {},
       {},
       "Cannot Transfer Assignment",
       "No assignment destinations have been defined in Setup",
       0},
      {"chooser cancelled",
       [&] {
         Location(1, "EMS: CCC");
         Location(2, "EMS: Mitchell");
         chooser_.act = [](ems::FormatChooser& c) { c.Cancel(); };
       },
       {},
       "",
       "",
       0},
      {"nothing checked",
       [&] {
         Location(1, "EMS: CCC");
         Location(2, "EMS: Mitchell");
         chooser_.act = [](ems::FormatChooser& c) {
           c.SetChecked(0, false);
           c.SetChecked(1, false);
           c.Ok();
         };
       },
       {},
       "",
       "",
       0},
      {"no envelope",
       [&] { Location(1, "EMS: CCC"); },
       {},
       "Cannot Transfer Assignment",
       "No EMS data exists for this assignment.",
       2},
      {"part refused",
       [&] {
         Location(1, "EMS: CCC");
         // Only the envelope is seeded, and the fault refuses the first part request, which is the
         // third post after the two that precede the parts.
         SeedLayout({});
       },
       {"--fault", "ReadAssignmentEMS.asp:1:fail:Gone"},
       "Transfer Not Complete!",
       "EMSBlobReadError: Gone",
       3},
      {"part missing",
       [&] {
         Location(1, "EMS: CCC");
         // CCC201dbt is left out. Its absence is not reported at the download but when the CCC
         // files are written, hence the text of the writing step.
         SeedLayout({"CCC201env", "CCC201ad1", "CCC201ad2", "CCC201veh"});
       },
       {},
       "Transfer Not Complete!",
       "Writing CCC assignment\r\n\r\nError: No such file or directory\r\n",
       8},
      {"no export size",
       [&] { Location(1, "EMS: CCC"); },
       {"--fault", "ReadAssignmentExport.asp:1:nostatus"},
       "Transfer Not Complete!",
       "EMSBlobReadError: No Status returned",
       2},
      {"folder gone before the writer",
       [&] { CCCFolderGoneAt(5); },
       {},
       "Transfer Not Complete!",
       "There are no valid export paths defined in your setup.",
       2},
      {"folder gone before its copy",
       [&] { CCCFolderGoneAt(75); },
       {},
       "Transfer Not Complete!",
       "Invalid destination path for assignment",
       7},
      {"temporary file cannot be saved",
       [&] {
         Location(1, "EMS: CCC");
         SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
         // A plain file where the folder belongs makes saving fail with "Not a directory". The
         // first part has been requested by then, which makes three posts.
         dir_.WriteFile("session/CCC", "a file where the parts' folder goes");
       },
       {},
       "Transfer Not Complete!",
       "Cannot save EMS Temporary File: " + state_.ems.file_types[12].caption +
           "\r\n\r\nError: Not a directory\r\n",
       3},
      {"no session folder",
       [&] {
         Location(1, "EMS: CCC");
         SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
         // Here the run stops after two posts, before a part is requested, whereas the case above
         // requests one first.
         state_.session_folder.clear();
       },
       {},
       "Transfer Not Complete!",
       "Cannot save EMS Temporary File: " + state_.ems.file_types[12].caption +
           "\r\n\r\nError: no session folder (Init has not run)\r\n",
       2},
      {"cancelled",
       [&] {
         Location(1, "EMS: CCC");
         SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
         before_run_ = [&](EngineWatch& watch) {
           watch.on_percent = [&](int16_t p) {
             // 51 is 11 * 4 + 7. The count of two posts shows that the click takes effect before a
             // CCC part is requested.
             if (p == 51) engine_->CancelClicked();  // after part 11, before the CCC parts
           };
         };
       },
       {},
       "Transfer Not Complete!",
       "User cancelled the process",
       2},
  };
  // The cases share one fixture, so what an earlier case changed is put back first: the session
  // folder one case clears, the plain file another leaves at session/CCC, the chooser's script and
  // the hook.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.session_folder = dir_.Sub("session");
    std::filesystem::remove_all(dir_.Sub("session/CCC"));
    ui_.boxes.clear();
    chooser_.act = nullptr;
    before_run_ = nullptr;
    // Locations left from an earlier case would bring up the chooser or add a destination, so all
    // five paths are emptied.
    for (int i = 1; i <= 5; ++i)
      state_.settings.WriteSetting("EMSImportPath" + std::to_string(i), "");
    StartServer(c.faults);
    poster_->posts.clear();
    c.setup();
    poster_->posts.clear();
    EXPECT_EQ(RunDeliver(), kFailed);
    EXPECT_EQ(BoxTitles(),
              c.title.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.title});
    // The expectation above does not stop the test, so an absent box must be ruled out before
    // boxes[0] is read.
    if (!c.title.empty() && !ui_.boxes.empty()) {
      EXPECT_EQ(ui_.boxes[0].text, c.text);
      EXPECT_EQ(ui_.boxes[0].icon, platform::MsgIcon::kCritical);
      EXPECT_EQ(engine_->failure_detail(), FailureDetail(c.text, server_->server_name()));
    }
    EXPECT_EQ(poster_->posts.size(), c.requests);
  }
}

TEST_F(DownloadRoadsTest, HostileBaseNamesNeverWriteOutsideTheFolder) {
  struct Case {
    // Only the last path component is used, without a leading dash or control characters: "../x"
    // writes x.env, "-rf" writes rf.env, and the escape byte goes while "[2Jy" stays. With ".."
    // and "" no name is left, so the delivery fails.
    std::string basename;
    std::string written;  // "" when the delivery must fail
  } cases[] = {{"../x", "x.env"}, {"/etc/x", "x.env"}, {"a/b", "b.env"},        {"..", ""},
               {"", ""},          {"-rf", "rf.env"},   {"\x1b[2Jy", "[2Jy.env"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basename);
    ui_.boxes.clear();
    StartServer({}, c.basename);
    SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)}, c.basename);
    // The delivery folder sits alone in a root of its own, so a file that climbed out through ".."
    // would show up beside it.
    testing::TempDir root;
    const std::string folder = root.Sub("in");
    ::mkdir(folder.c_str(), 0700);
    state_.settings.WriteSetting("EMSImportPath1", folder);
    state_.settings.WriteSetting("EMSEstPlatform1", "EMS: CCC");
    RunDeliver();
    EXPECT_EQ(Names(root.path()), std::vector<std::string>{"in"});  // nothing beside the folder
    if (c.written.empty()) {
      EXPECT_TRUE(Names(folder).empty());
      ASSERT_EQ(ui_.boxes.size(), 1u);
      EXPECT_EQ(ui_.boxes[0].text,
                "The server gave no usable file name for the assignment: \"" + c.basename + "\"");
    } else {
      EXPECT_EQ(ReadFileBytes(folder + "/" + c.written), "CCC201env bytes");
    }
  }
}

TEST_F(DownloadRoadsTest, ALinkPlantedUnderTheFinalNameIsReplacedNotFollowed) {
  StartServer();
  SeedLayout({std::begin(kCCCParts), std::end(kCCCParts)});
  const std::string folder = Location(1, "EMS: CCC");
  const std::string outside = dir_.WriteFile("precious", "keep me");
  // The link points at a real file, so a writer that opened B1.env by name would overwrite
  // precious.
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/B1.env").c_str()), 0);
  EXPECT_EQ(RunDeliver(), kDone);
  EXPECT_EQ(ReadFileBytes(outside), "keep me");
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link that was still there and report the
  // regular file behind it.
  ASSERT_EQ(::lstat((folder + "/B1.env").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(folder + "/B1.env"), "CCC201env bytes");
}

TEST_F(DownloadRoadsTest, FiveMegabytePartsAndMieFilesArriveByteIdentical) {
  std::string big(5 << 20, '\0');
  // The bytes repeat every 7 * 256 = 1792, and no power of two is a multiple of that, so swapped
  // or doubled blocks of a power-of-two size show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 7) % 256);
  StartServer();
  SeedAssignment({{"EMSEnvelope", "envelope"}, {"MIEassign", big}});
  SeedMie(big);
  const std::string folder = Location(1, "Custom #1");
  EXPECT_EQ(RunDeliver(), kDone);
  EXPECT_EQ(ReadFileBytes(folder + "/B1.mie"), big);

  const std::string mie_folder = dir_.Sub("mie");
  ::mkdir(mie_folder.c_str(), 0700);
  state_.settings.WriteSetting("MIEDelivery", mie_folder);
  EXPECT_EQ(RunMie(), (std::vector<std::string>{"BUSY/Write MIE estimate to Local Computer",
                                                "COMPLETE/No Errors"}));
  // These are the values of the MIE run alone, without those of the delivery before it, and its
  // bar stops at 99.
  EXPECT_EQ(watch_->percents, (std::vector<int16_t>{10, 50, 99}));
  ASSERT_EQ(engine_->delivered().size(), 1u);
  EXPECT_EQ(ReadFileBytes(engine_->delivered()[0]), big);
}

TEST_F(DownloadRoadsTest, AMissingMieFileEndsInItsOwnBox) {
  StartServer();
  // An export that is seeded but empty counts as no data, so the run ends in a box instead of an
  // empty file.
  SeedMie("");
  const std::string mie_folder = dir_.Sub("mie");
  ::mkdir(mie_folder.c_str(), 0700);
  state_.settings.WriteSetting("MIEDelivery", mie_folder);
  EXPECT_EQ(RunMie()[1], "ERROR/Error Occurred");
  EXPECT_EQ(BoxTitles(), std::vector<std::string>{"Cannot Download"});
  EXPECT_EQ(ui_.boxes[0].text, "No MIE data exists for this assignment.");
}

}  // namespace
}  // namespace brisken::transfer

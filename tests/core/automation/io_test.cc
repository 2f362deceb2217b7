/*
 * Drives the automation object through its public calls and checks both its answers and the
 * process state behind them. The lists, settings, handoff values and session folder live in one
 * state object that several IO objects can share, while readiness belongs to each object. Commands
 * either show a message box and stop, or record what a dialog needs and open it; the scripted UI
 * logs boxes, opened windows and windows brought to the front. Heartbeats need a successful Init
 * first and end with CleanUp.
 */
#include "core/automation/io.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>

#include "platform/ini_file.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::automation {
namespace {

using platform::MsgIcon;

// Member order matters: env is built from dir.path(), state holds pointers to env and ui, and io
// is built on state. Destruction runs in reverse, so io goes while the objects it relies on still
// exist.
class IOTest : public ::testing::Test {
 protected:
  // Writes straight to the ini file that the settings object names. A failed ASSERT here leaves
  // only this helper, not the test that called it.
  void PutSetting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(config::kSection, key, value,
                                                    state.settings.ini_path()));
  }
  // Fills the shared list directly, not through io. Entries are p1/c1, p2/c2 and so on; every call
  // starts again at 1, so a second call without clearing would add repeated names.
  void AddPhotos(int n) {
    for (int i = 1; i <= n; ++i)
      state.lists.AddListEntry(ListKind::kPhotos, "p" + std::to_string(i), "c" + std::to_string(i));
  }

  testing::TempDir dir;
  testing::FakeEnv env{dir.path()};
  testing::ScriptedUi ui;
  ProcessState state{&env, &ui};
  IO io{state};
};

// Covers a repeated Init on the same object and an Init by another object on the same state.
// Neither may replace the session folder or clear the lists again.
TEST_F(IOTest, InitTwiceChangesNothing) {
  AddPhotos(1);
  io.Init();
  EXPECT_EQ(io.CommandStatus(), "OK");
  EXPECT_TRUE(io.session_ready());
  EXPECT_EQ(io.TheCountOf("Photos"), 0);  // a successful Init clears the lists
  const std::string folder = state.session_folder;

  // These two photos act as a probe: a full second Init would bring the count back to 0.
  AddPhotos(2);
  IO second(state);  // another object of the same process
  second.Init();
  io.Init();
  EXPECT_EQ(state.session_folder, folder);
  EXPECT_EQ(io.CommandStatus(), "OK");
  // Readiness stays with the object that made the session, so second does not become ready by
  // finding one in place.
  EXPECT_FALSE(second.session_ready());
  EXPECT_EQ(io.TheCountOf("Photos"), 2);
}

TEST_F(IOTest, FailedInitReportsTheReason) {
  // A plain file takes the name shell/32, so a folder of that name cannot be created and Init has
  // to fail.
  dir.WriteFile("shell/32", "a file where the cache folder should be");
  io.Init();
  EXPECT_EQ(io.CommandStatus(), "Cannot create session path");
  EXPECT_FALSE(io.session_ready());
  int published = 0;
  io.on_publish_info = [&] { ++published; };
  // The callback is set, so a count of 0 means the pulse was held back by the failed Init and not
  // by a missing listener.
  io.OnTimerPulse();
  EXPECT_EQ(published, 0);
}

TEST_F(IOTest, ListMembers) {
  AddPhotos(3);
  // A position may arrive as text: "2" is converted and finds the second entry, since positions
  // start at 1.
  CallResult<std::string> name = io.TheNameOf("Photos", Variant::Text("2"));
  EXPECT_TRUE(name.ok());
  EXPECT_EQ(name.value, "p2");
  // List names are case-sensitive. An unknown name counts as 0 entries instead of raising an
  // error.
  EXPECT_EQ(io.TheCountOf("photos"), 0);
  // With three photos, 0 and 4 lie just outside the valid positions 1 to 3. Bad positions come
  // back as placeholder text, not as a call error, and for Estimates the name and the caption use
  // different placeholders.
  struct Case {
    const char* list;
    int n;
    const char* name;
    const char* caption;
  } cases[] = {
      {"Photos", 0, "<bad photo number>", "<bad photo number>"},
      {"Photos", 4, "<bad photo number>", "<bad photo number>"},
      {"Photos", 3, "p3", "c3"},
      {"PrintDocs", 1, "<bad print doc number>", "<bad print doc number>"},
      {"Files", 1, "<bad file attach number>", "<bad file attach number>"},
      {"Estimates", 1, "<bad estimate number>", "<bad>"},
      {"Other", 1, "<bad>", "<bad>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(io.TheNameOf(c.list, Variant::Int(c.n)).value, c.name) << c.list << c.n;
    EXPECT_EQ(io.TheCaptionOf(c.list, Variant::Int(c.n)).value.ToText(), c.caption)
        << c.list << c.n;
  }

  // A position that cannot be converted is an error even for an unknown list, where a numeric one
  // would give "<bad>". 99999 does not fit 16 bits, so the removal fails with an overflow and all
  // three photos stay.
  EXPECT_EQ(io.TheNameOf("Photos", Variant::Text("two")).error, CallError::kTypeMismatch);
  EXPECT_EQ(io.TheNameOf("Other", Variant::Text("two")).error, CallError::kTypeMismatch);
  EXPECT_EQ(io.ZAPLocalFile("Photos", Variant::Int(99999)).error, CallError::kOverflow);
  EXPECT_EQ(io.TheCountOf("Photos"), 3);
}

TEST_F(IOTest, CaptionPutAndRemove) {
  AddPhotos(3);
  // Captions are stored as text, so the number 2.5 is kept as "2.5".
  EXPECT_EQ(io.SetTheCaptionOf("Photos", Variant::Int(2), Variant::Double(2.5)), CallError::kNone);
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 2).caption, "2.5");
  state.lists.AddListEntry(ListKind::kFiles, "f1", "x");
  state.lists.AddListEntry(ListKind::kFiles, "f2", "y");
  // Position 9 of a two-entry list is ignored without an error, and the last entry keeps its
  // caption.
  EXPECT_EQ(io.SetTheCaptionOf("Files", Variant::Int(9), Variant::Text("z")), CallError::kNone);
  EXPECT_EQ(state.lists.Entry(ListKind::kFiles, 2).caption, "y");

  // The returned value is false even though the entry is removed; ok() only says that the call
  // raised no error. Entry 3 moves down to position 2 together with its caption.
  CallResult<bool> removed = io.ZAPLocalFile("Photos", Variant::Int(2));
  EXPECT_TRUE(removed.ok());
  EXPECT_FALSE(removed.value);
  EXPECT_EQ(io.TheNameOf("Photos", Variant::Int(2)).value, "p3");
  EXPECT_EQ(io.TheCaptionOf("Photos", Variant::Int(2)).value.ToText(), "c3");
  io.ZAPLocalFile("Estimates", Variant::Int(1));
  EXPECT_EQ(io.TheCountOf("Estimates"), 0);

  // The wrong letter case matches no list, so the two remaining photos survive until the exact
  // name is given.
  io.ZAP("photos");
  EXPECT_EQ(io.TheCountOf("Photos"), 2);
  io.ZAP("Photos");
  EXPECT_EQ(io.TheCountOf("Photos"), 0);
  // Numbering starts at 1 again after the list is emptied.
  AddPhotos(1);
  EXPECT_EQ(io.TheNameOf("Photos", Variant::Int(1)).value, "p1");
}

TEST_F(IOTest, PropertySetters) {
  // The two setters read the same value differently. Secure turns on just for the forms of 1 and
  // True, while chunking turns off just for 0 and "0"; so "yes", "off" and empty text give secure
  // off but chunking on.
  struct SecureCase {
    Variant value;
    bool secure;
    bool chunk;
  } cases[] = {
      {Variant::Text("1"), true, true},    {Variant::Int(1), true, true},
      {Variant::Bool(true), true, true},   {Variant::Text("yes"), false, true},
      {Variant::Int(2), false, true},      {Variant::Text(""), false, true},
      {Variant::Int(0), false, false},     {Variant::Text("0"), false, false},
      {Variant::Text("off"), false, true},
  };
  for (const SecureCase& c : cases) {
    // Starting from the opposite of the expected result makes a setter that does nothing fail the
    // case.
    state.secure = !c.secure;
    io.SetSecure(c.value);
    EXPECT_EQ(state.secure, c.secure) << c.value.ToText();
    state.chunk_files = !c.chunk;
    io.SetChunkFiles(c.value);
    EXPECT_EQ(state.chunk_files, c.chunk) << c.value.ToText();
  }

  // 30000 and 200000 are refused while 30001 is taken, so the lower bound is exclusive. Text must
  // be numeric as a whole: "45000abc" does not count as 45000. A refused value leaves 52000, which
  // the loop sets before each case.
  struct ScaleCase {
    Variant value;
    int32_t want;
  } scales[] = {
      {Variant::Int(30000), 52000},    {Variant::Int(200000), 52000},
      {Variant::Int(30001), 30001},    {Variant::Text("45000abc"), 52000},
      {Variant::Text("45000"), 45000}, {Variant::Double(40000.5), 40000},
  };
  for (const ScaleCase& c : scales) {
    state.scale_factor = 52000;
    io.SetScaleFactor(c.value);
    EXPECT_EQ(io.ScaleFactor(), Variant::Int(c.want)) << c.value.ToText();
  }

  // Both limits are exclusive: 100 and 26000 end at 500, while 25999 is kept.
  for (int32_t k : {100, 26000}) {
    io.SetMaxKperPDF(k);
    EXPECT_EQ(state.max_k_per_pdf, 500);
  }
  io.SetMaxKperPDF(25999);
  EXPECT_EQ(state.max_k_per_pdf, 25999);

  // Text that is no number is stored as -1; blanks around a number do no harm.
  io.SetTempFileLocation("abc");
  EXPECT_EQ(state.temp_file_location, -1);
  io.SetTempFileLocation(" 26.5 ");
  EXPECT_EQ(state.temp_file_location, 26);
  io.SetCurrentPolicyClaim("  CLM 1 ");
  EXPECT_EQ(state.current_policy_claim, "CLM 1");
}

TEST_F(IOTest, SelectPhotoByVIN) {
  // The VIN is trimmed and upper-cased before it is stored for the picker.
  io.SelectPhotoByVIN("  ab12  ");
  EXPECT_EQ(state.handoff.vin_match, "AB12");
  EXPECT_EQ(state.handoff.photo_pick_mode, media::PickMode::kByVin);
  EXPECT_EQ(ui.opened, std::vector<std::string>{kImagePicker});
  EXPECT_TRUE(ui.boxes.empty());

  struct Case {
    const char* vin;
    const char* message;
  } refused[] = {
      {"AB-12", "VIN photo matching only works on alphanumeric characters"},
      {"", "VIN cannot be empty"},
      {"   ", "VIN cannot be empty"},
  };
  for (const Case& c : refused) {
    // Clearing the log first makes boxes[0] the message of this case. Blanks alone are trimmed
    // away and so get the same message as an empty VIN.
    ui.boxes.clear();
    EXPECT_EQ(io.SelectPhotoByVIN(c.vin), "");
    ASSERT_EQ(ui.boxes.size(), 1u) << c.vin;
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(ui.boxes[0].title, "Cannot proceed");
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kNone);
  }
  // Still the one window from the accepted VIN: no refused call opened the picker.
  EXPECT_EQ(ui.opened.size(), 1u);

  // A second open of a loaded dialog only brings it to the front.
  io.SelectPhotos();
  EXPECT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ui.brought_front, std::vector<std::string>{kImagePicker});
  // The pick mode changes from kByVin to kAll although the dialog is not opened anew.
  EXPECT_EQ(state.handoff.photo_pick_mode, media::PickMode::kAll);
}

TEST_F(IOTest, RefusedCommandsShowTheirMessage) {
  io.SelectWorkfilePhotos("1", ".jpg");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Workfile image selection is not enabled");
  EXPECT_EQ(ui.boxes[0].title, "Cannot perform request");
  EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kCritical);

  // The folder is invalid as well, yet the first message is about enabling, so that check comes
  // before the path check.
  PutSetting("MIEDelivery", dir.Sub("missing"));
  ui.boxes.clear();
  EXPECT_FALSE(io.DeliverMIEFile(Variant::Text("{G}"), Variant::Text("srv")));
  EXPECT_EQ(ui.boxes.at(0).text, "MIE transfer is not enabled");

  io.SetEnableMIE(true);
  ui.boxes.clear();
  EXPECT_FALSE(io.DeliverMIEFile(Variant::Text("{G}"), Variant::Text("srv")));
  EXPECT_EQ(ui.boxes.at(0).text, "MIE destination path is not valid");
  EXPECT_TRUE(ui.opened.empty());

  // With the feature enabled and a real folder, the transfer window opens. The call still returns
  // false, so the result alone does not tell a refusal from a start.
  PutSetting("MIEDelivery", dir.path());
  ui.boxes.clear();
  EXPECT_FALSE(io.DeliverMIEFile(Variant::Text("{G}"), Variant::Text("srv")));
  EXPECT_TRUE(ui.boxes.empty());
  // An ASSERT, because the next lines dereference the window.
  ASSERT_TRUE(io.transfer_window());
  EXPECT_EQ(io.transfer_window()->request().command, transfer::TransferCommand::kReadMie);
  EXPECT_EQ(io.transfer_window()->request().estimate_guid, "{G}");
  EXPECT_EQ(io.transfer_window()->request().server, "srv");
  EXPECT_EQ(ui.opened, std::vector<std::string>{kTransferWindow});
}

TEST_F(IOTest, TransferCommandWhileEngineOpenDoesNotStartASecondRun) {
  EXPECT_TRUE(io.DeliverAssignment(Variant::Text("{A}"), Variant::Text("host:8080")));
  // The status is already set when the window opens, before any report reaches OnCurrentStatus.
  EXPECT_EQ(io.LastIOStatusID(), "BUSY");
  EXPECT_EQ(io.LastIOStatusMessage(), "Loading");
  io.OnCurrentStatus("BUSY", "Downloading");
  io.OnCurrentStatus("COMPLETE", "No Errors");
  // A completed run does not close the window, so this command only raises it. It returns true
  // although its own request is not taken up.
  EXPECT_TRUE(io.MoveFilesToServer(Variant::Text("{B}"), Variant::Text("{W}"), Variant::Int(3),
                                   Variant::Text("other")));
  EXPECT_EQ(ui.opened, std::vector<std::string>{kTransferWindow});
  EXPECT_EQ(ui.brought_front, std::vector<std::string>{kTransferWindow});
  EXPECT_EQ(io.LastIOStatusID(), "COMPLETE");  // not reset: no new window was created
  // The window that runs keeps the command it was made for.
  EXPECT_EQ(io.transfer_window()->request().command, transfer::TransferCommand::kRead);
  EXPECT_EQ(io.transfer_window()->request().assignment_guid, "{A}");
  EXPECT_EQ(io.transfer_window()->request().server, "host:8080");
}

TEST_F(IOTest, StatusRelayAndHeartbeat) {
  std::vector<std::string> events;
  io.on_io_status = [&](const std::string& s, const std::string& m) {
    events.push_back(s + "/" + m);
  };
  int published = 0;
  io.on_publish_info = [&] { ++published; };
  io.OnTimerPulse();
  EXPECT_EQ(published, 0);  // before Init
  io.Init();
  io.OnTimerPulse();
  EXPECT_EQ(published, 1);
  // One report feeds both the callback and the stored last status.
  io.OnCurrentStatus("ERROR", "Error Occurred");
  EXPECT_EQ(events, std::vector<std::string>{"ERROR/Error Occurred"});
  EXPECT_EQ(io.LastIOStatusMessage(), "Error Occurred");
  EXPECT_TRUE(io.CleanUp());
  io.OnTimerPulse();
  EXPECT_EQ(published, 1);  // the helper is closed
}

TEST_F(IOTest, SettingsQueries) {
  EXPECT_FALSE(io.HasEMSExport());
  EXPECT_FALSE(io.HasEMSImport());
  EXPECT_FALSE(io.HasPhotoPath());
  // The settings are written after the first queries, so the answers must follow the ini file and
  // not an earlier reading. One numbered path is enough for each EMS query, whichever slot it
  // fills.
  PutSetting("EMSExportPath3", "/estimates");
  PutSetting("EMSImportPath5", "/import");
  PutSetting("ImageDirectory", "/p");
  EXPECT_TRUE(io.HasEMSExport());
  EXPECT_TRUE(io.HasEMSImport());
  EXPECT_TRUE(io.HasPhotoPath());
  EXPECT_EQ(io.EstimatePath(3), "/estimates");
  EXPECT_EQ(io.EstimatePath(0), "");
  EXPECT_EQ(io.EstimatePath(6), "");
  EXPECT_EQ(io.Version(), "4.0.6");
  EXPECT_EQ(io.ProcessID(), static_cast<int32_t>(getpid()));
}

TEST_F(IOTest, GetFormStatus) {
  // Asking for the status does not load a form. Names match without regard to case, and a name
  // that is not a known form gives BADNAME, not UNLOADED.
  EXPECT_EQ(io.GetFormStatus("imagepicker"), "UNLOADED");
  io.SelectPhotos();
  EXPECT_EQ(io.GetFormStatus("imagepicker"), "LOADED");
  EXPECT_EQ(io.GetFormStatus("IMAGEPICKER"), "LOADED");
  EXPECT_EQ(io.GetFormStatus("EstimatePicker"), "UNLOADED");
  EXPECT_EQ(io.GetFormStatus("LocalSetup"), "UNLOADED");
  EXPECT_EQ(io.GetFormStatus("IO"), "BADNAME");
  io.CleanUp();
  EXPECT_EQ(io.GetFormStatus("IMAGEPICKER"), "UNLOADED");
}

TEST_F(IOTest, CleanUpEMSDeletesOnlyOlderFilesInExistingFolders) {
  const std::string folder = dir.path() + "/estimates";
  std::string old_file = dir.WriteFile("estimates/old.env", "x");
  std::string new_file = dir.WriteFile("estimates/new.env", "x");
  dir.WriteFile("estimates/sub/old.env", "x");
  // Sets access and modification time alike. The parse result is dereferenced unchecked, so
  // callers must pass a date that ParseDateText accepts.
  auto set_time = [](const std::string& path, const char* date) {
    std::time_t t = *ParseDateText(date);
    utimbuf times{t, t};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  };
  // The cutoff below, 2024-01-02, means midnight: the old file lies 14 hours before it and the new
  // one exactly on it.
  set_time(old_file, "2024-01-01 10:00");
  set_time(new_file, "2024-01-02 00:00");
  // Folder settings may carry blanks around the path, and a slot that names a missing folder must
  // not stop the others from being handled.
  state.settings.record().estimate_folder[2] = "  " + folder + "  ";
  state.settings.record().estimate_folder[4] = dir.Sub("missing");

  // False comes back both for an unreadable date and after a deletion, so the files themselves
  // show what happened.
  EXPECT_FALSE(io.CleanUpEMS("not a date"));
  EXPECT_TRUE(std::filesystem::exists(old_file));
  EXPECT_FALSE(io.CleanUpEMS("2024-01-02"));
  EXPECT_FALSE(std::filesystem::exists(old_file));
  EXPECT_TRUE(std::filesystem::exists(new_file));  // not strictly older
  EXPECT_TRUE(std::filesystem::exists(folder + "/sub/old.env"));
}

TEST_F(IOTest, DestructionEmptiesTheLists) {
  {
    // The inner block ends this object's life before the counts are read. It never ran Init, yet
    // its destructor empties the lists that io shares.
    IO other(state);
    AddPhotos(2);
    state.lists.AddListEntry(ListKind::kFiles, "f", "");
  }
  EXPECT_EQ(state.lists.Count(ListKind::kPhotos), 0);
  EXPECT_EQ(state.lists.Count(ListKind::kFiles), 0);
}

}  // namespace
}  // namespace brisken::automation

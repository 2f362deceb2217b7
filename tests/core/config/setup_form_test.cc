// The setup form's model over a real INI file: what it shows after loading, what Save writes, the
// invalid-path question, and browsing.
#include "core/config/setup_form.h"

#include <gtest/gtest.h>

#include "core/window_names.h"
#include "platform/ini_file.h"
#include "tests/support/fake_env.h"
#include "tests/support/recording_observer.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::config {
namespace {

using platform::MsgAnswer;
using Kind = FolderBox::Kind;

// Keeps one INI file, one scripted user interface and one Settings object for each test. Tests
// plant values with Put, drive a form, and judge the result with Raw, so what counts is the file
// and not what the form or the record holds in memory.
class SetupFormTest : public ::testing::Test {
 protected:
  std::string Raw(const std::string& key) {
    return platform::GetPrivateProfileString(kSection, key, "<missing>", 255, settings.ini_path());
  }
  void Put(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(kSection, key, value, settings.ini_path()));
  }
  std::string Shown(const SetupForm& form, int list) {
    const int item = form.format_selection(list);
    return item < 0 ? "<none>" : form.format_items(list)[static_cast<size_t>(item)];
  }
  // Activates the form before handing it over, since an unactivated form holds placeholders and
  // refuses to save. Values planted with Put must be in the file before this call, because later
  // activations do not reload.
  SetupForm Loaded(SetupFormRequest request = {}) {
    SetupForm form({&env, &ui, &settings}, std::move(request));
    form.Activate();
    return form;
  }

  // The order matters: env is built on the folder's path, and settings on env. A form keeps using
  // env, ui and settings, which as fixture members outlive the forms local to a test.
  testing::TempDir dir;
  testing::FakeEnv env{dir.path()};
  testing::ScriptedUi ui;
  Settings settings{&env, Settings::DefaultIniPath(&env)};
};

TEST_F(SetupFormTest, PlaceholdersUntilTheFirstActivationFillsTheForm) {
  Put("EMSImportPath1", "/import");
  // The request holds the flag for the MIE rows, the flag for the workfile row, and the version
  // text.
  SetupForm form({&env, &ui, &settings}, {false, false, "4.0.6"});
  for (FolderBox box : AllFolderBoxes()) {
    // These are the three kinds whose paths Save checks. The other boxes stay empty until the
    // load.
    const bool checked =
        box.kind == Kind::kImport || box.kind == Kind::kExport || box.kind == Kind::kPdf;
    EXPECT_EQ(form.folder(box), checked ? kLoadingText : "") << ControlName(box);
  }
  EXPECT_TRUE(form.format_items(0).empty());
  EXPECT_EQ(form.version(), "4.0.6");
  // Save is off: nothing of the placeholders can reach the file.
  EXPECT_FALSE(form.loaded());
  // The refusal has to leave the form open and the file as it was; otherwise the loading text
  // could replace "/import".
  EXPECT_FALSE(form.Save());
  EXPECT_FALSE(form.closed());
  EXPECT_EQ(Raw("EMSImportPath1"), "/import");

  testing::RecordingObserver log(form.notifier(), env);
  form.Activate();
  form.Activate();  // later activations do not reload
  // Two activations give a single set of notes. The pump comes before begin-reset, so it runs
  // before the form announces its new contents.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"pump", "begin-reset", "end-reset"}));
  EXPECT_TRUE(form.loaded());
  EXPECT_FALSE(ui.wait_cursor);
  EXPECT_EQ(form.folder({Kind::kImport, 0}), "/import");
  EXPECT_EQ(form.format_items(0),
            (std::vector<std::string>{"EMS: Audatex", "EMS: CCC", "EMS: Mitchell", kNotDefined}));
  // List 4 is the fifth location, the only one that gets the custom format, added after the four
  // common entries.
  EXPECT_EQ(form.format_items(4).back(), kCustomFormat);
}

TEST_F(SetupFormTest, StoredValuesAsTheFormShowsThem) {
  // Each case gives the keys to plant, the text each of the five format lists must show, the index
  // of the PDF driver choice and the monitor box.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> stored;
    std::array<const char*, 5> formats;
    int pdf;
    bool monitor;
  } cases[] = {
      {"fresh file",
       {},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, kNotDefined},
       0,
       false},
      {"custom #1 only in the fifth list",
       {{"EMSEstPlatform2", "Custom #1"}, {"EMSEstPlatform6", "Custom #1"}},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, "Custom #1"},
       0,
       false},
      {"a format the lists lack",
       {{"EMSEstPlatform1", "Xactimate"}, {"EMSEstPlatform3", "EMS: Mitchell"}},
       {kNotDefined, kNotDefined, "EMS: Mitchell", kNotDefined, kNotDefined},
       0,
       false},
      {"location 5 reads slot 6 over slot 5",
       {{"EMSEstPlatform5", "EMS: CCC"}, {"EMSEstPlatform6", "EMS: Audatex"}},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, "EMS: Audatex"},
       0,
       false},
      {"slot 6 unknown keeps slot 5's choice",
       {{"EMSEstPlatform5", "EMS: CCC"}, {"EMSEstPlatform6", "Xactimate"}},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, "EMS: CCC"},
       0,
       false},
      {"win2pdf, monitored",
       {{"PDFDriver", "1"}, {"MonitorPDFPath", "1"}},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, kNotDefined},
       1,
       true},
      {"none",
       {{"PDFDriver", "99"}, {"MonitorPDFPath", "2"}},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, kNotDefined},
       2,
       false},
      {"unknown driver",
       {{"PDFDriver", "5"}},
       {kNotDefined, kNotDefined, kNotDefined, kNotDefined, kNotDefined},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since loading fills in keys and a planted value would carry
    // over. These locals hide the fixture's folder, env and settings; only ui is shared.
    testing::TempDir d;
    testing::FakeEnv e(d.path());
    Settings s(&e, Settings::DefaultIniPath(&e));
    for (const auto& [key, value] : c.stored)
      ASSERT_TRUE(platform::WritePrivateProfileString(kSection, key, value, s.ini_path()));
    SetupForm form({&e, &ui, &s}, {});
    form.Activate();
    for (int list = 0; list < kLocationCount; ++list)
      EXPECT_EQ(Shown(form, list), c.formats[static_cast<size_t>(list)]) << list;
    // The choice is an index and not the stored number: "1" gives 1, "99" gives 2, and an unknown
    // "5" falls back to 0 just as a fresh file does.
    EXPECT_EQ(form.pdf_selection(), c.pdf);
    // Only a stored 1 turns monitoring on; the "2" in the "none" case leaves it off.
    EXPECT_EQ(form.monitor(), c.monitor);
  }
}

TEST_F(SetupFormTest, SaveWritesTheFormBackIntoTheFile) {
  // This folder holds the INI file, so it exists by the time Save runs and no invalid-path
  // question comes up. The empty ui.boxes below depends on that.
  const std::string real = dir.Sub("windows");
  Put("EMSEstPlatform1", "Xactimate");
  Put("EMSEstPlatform6", "Custom #1");
  Put("ImageAcqMethod", "7");
  Put("ImageDirectory", "/photos");
  // The trailing blank is there to be trimmed: the hidden row comes back as "/mie/in".
  Put("MIEDelivery", "/mie/in ");
  Put("MIERetrieval", "/mie/out");
  Put("WorkfilePath", "/work");
  SetupForm form = Loaded();
  EXPECT_FALSE(form.mie_rows_visible());
  EXPECT_FALSE(form.workfile_row_visible());

  // The form counts from 0 and the keys from 1, so list 1 ends up in EMSEstPlatform2 and export
  // box 4 in EMSExportPath5.
  form.SelectFormat(1, 1);  // EMS: CCC
  form.SetFolder({Kind::kImport, 1}, "  " + real + "  ");
  form.SetFolder({Kind::kExport, 4}, real);
  form.SetFolder({Kind::kPdf, 1}, real + " ");
  // Index 2 is the choice saved as "99".
  form.SelectPdfDriver(2);
  form.SetMonitor(true);
  ASSERT_TRUE(form.Save());

  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(form.closed());
  EXPECT_EQ(Raw("EMSEstPlatform1"), kNotDefined);  // shown as "*not defined", saved so
  EXPECT_EQ(Raw("EMSEstPlatform2"), "EMS: CCC");
  EXPECT_EQ(Raw("EMSEstPlatform6"), "Custom #1");
  // The fifth list is saved under slot 6, while slot 5 itself is written as undefined.
  EXPECT_EQ(Raw("EMSEstPlatform5"), kNotDefined);
  EXPECT_EQ(Raw("EMSImportPath2"), real);
  EXPECT_EQ(Raw("EMSExportPath5"), real);
  EXPECT_EQ(Raw("PDFSourcePath2"), real);
  // The planted 7 is not carried through a save, unlike the ImageDirectory beside it.
  EXPECT_EQ(Raw("ImageAcqMethod"), "0");
  EXPECT_EQ(Raw("ImageDirectory"), "/photos");
  EXPECT_EQ(Raw("PDFDriver"), "99");
  EXPECT_EQ(Raw("MonitorPDFPath"), "1");
  // The hidden rows go back as they came.
  EXPECT_EQ(Raw("MIEDelivery"), "/mie/in");
  EXPECT_EQ(Raw("MIERetrieval"), "/mie/out");
  EXPECT_EQ(Raw("WorkfilePath"), "/work");
}

TEST_F(SetupFormTest, RowsFollowTheEnableFlags) {
  // One flag is set at a time, so a form that mixed up the two would fail in both rounds.
  for (auto [mie, workfile] : {std::pair{true, false}, std::pair{false, true}}) {
    SetupForm form = Loaded({mie, workfile, ""});
    EXPECT_EQ(form.mie_rows_visible(), mie);
    EXPECT_EQ(form.workfile_row_visible(), workfile);
  }
}

TEST_F(SetupFormTest, AMissingFolderIsAskedAboutAndNoStopsAtItsBox) {
  const std::string missing = dir.Sub("nowhere");
  // The kind is the word expected in the question. It also serves as a marker value for the
  // workfile box, to tell whether a save took place.
  struct Case {
    FolderBox box;
    const char* kind;
  } cases[] = {
      {{Kind::kImport, 2}, "Import"},
      {{Kind::kExport, 0}, "Export"},
      {{Kind::kPdf, 1}, "PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // ui is shared by the cases, and the expected counts of one and two boxes are per case.
    ui.boxes.clear();
    // The Yes at the end of a case saves the missing folder to the file. Without this clearing,
    // the next form would load it and ask about that box as well: after the Import case,
    // EMSImportPath3 would still hold it.
    for (const char* saved_before : {"EMSImportPath3", "EMSExportPath1", "PDFSourcePath2"})
      Put(saved_before, "");
    SetupForm form = Loaded();
    form.SetFolder({Kind::kImport, 0}, "");         // empty: nothing to ask
    form.SetFolder({Kind::kMieDelivery}, missing);  // not checked
    // The marker is no real path, which works because this box is not checked either.
    form.SetFolder({Kind::kWorkfiles}, c.kind);
    form.SetFolder(c.box, " " + missing);
    // Attached after the edits, so the log holds only what Save reports.
    testing::RecordingObserver log(form.notifier(), env);
    ui.QueueAnswer(MsgAnswer::kNo);
    EXPECT_FALSE(form.Save());
    ASSERT_EQ(ui.boxes.size(), 1u);
    const platform::MessageBox& box = ui.boxes[0];
    EXPECT_EQ(box.title, "Invalid Path Detected");
    EXPECT_EQ(box.text, std::string("The following ") + c.kind +
                            " path you specified is not valid:\r\n\r\n  Path: " + missing +
                            "\r\n\r\nContinue saving anyway?");
    EXPECT_EQ(box.buttons, platform::MsgButtons::kYesNo);
    EXPECT_EQ(box.icon, platform::MsgIcon::kNone);
    EXPECT_EQ(form.focus(), c.box);
    // Answering No moves the focus to the box in question and changes nothing else that observers
    // hear about.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"value focus"}));
    EXPECT_FALSE(form.closed());
    // The marker differs from case to case, so a value left by the case before, such as "Import"
    // while testing "Export", cannot pass for this one.
    EXPECT_NE(Raw("WorkfilePath"), c.kind);  // nothing saved

    // The same form is saved again: No left it open with its text intact, so the question comes a
    // second time and makes two boxes in all.
    ui.QueueAnswer(MsgAnswer::kYes);  // Yes saves the folder as typed
    EXPECT_TRUE(form.Save());
    EXPECT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(Raw("WorkfilePath"), c.kind);
    EXPECT_EQ(Raw("MIEDelivery"), missing);
  }
}

TEST_F(SetupFormTest, BrowseStartsOnTheTrimmedTextAndTheBoxShowsWhatThePickerLeft) {
  SetupForm form = Loaded();
  // Index 3 is the fourth export box; its control name, txtExportPath_3, counts from 0 as well.
  const FolderBox box{Kind::kExport, 3};
  form.SetFolder(box, "  /estimates  ");
  // Only the starting folder for the picker is trimmed here; the log is attached afterwards, so
  // the first edit is not in it.
  EXPECT_EQ(form.BrowseStart(box), "/estimates");
  testing::RecordingObserver log(form.notifier(), env);
  form.SetFolder(box, "/chosen");
  EXPECT_EQ(form.folder(box), "/chosen");
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"value txtExportPath_3"}));
}

TEST_F(SetupFormTest, CancelClosesWithoutSaving) {
  // The window must be on record as open for Cancel to have something to close.
  ui.OpenWindow(kLocalSetup);
  SetupForm form = Loaded();
  form.SetFolder({Kind::kImport, 0}, "/elsewhere");
  form.Cancel();
  EXPECT_TRUE(form.closed());
  EXPECT_EQ(ui.closed, (std::vector<std::string>{kLocalSetup}));
  // The load wrote this key empty, and the typed "/elsewhere" never reached the file.
  EXPECT_EQ(Raw("EMSImportPath1"), "");
  // A closed form refuses to save even though it was loaded.
  EXPECT_FALSE(form.Save());
}

}  // namespace
}  // namespace brisken::config

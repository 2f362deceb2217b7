/*
 * Checks single setting values and the tables that describe the settings. Most tests go through
 * one helper that looks a key up in a settings record, passes the text to CheckSettingValue and
 * returns either the text to store or a marked refusal. The last two tests compare the field table
 * with its two outside counterparts, the record a first load produces and the table in the
 * settings document.
 */
#include "core/config/setting_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace brisken::config {
namespace {

class SettingCheckTest : public ::testing::Test {
 protected:
  // What key stores for value; "!" followed by the message when it is refused.
  std::string Check(const std::string& key, const std::string& value, bool force = false) {
    // Folds three outcomes into one string, so a table row can state any of them: "!unknown" for a
    // key that is not found, "!" plus the message for a refusal, otherwise the stored text.
    SettingField field;
    if (!FindSettingField(record, key, &field)) return "!unknown";
    std::string stored, error;
    return CheckSettingValue(field, value, force, &stored, &error) ? stored : "!" + error;
  }

  testing::TempDir dir;
  SettingsRecord record;
};

TEST_F(SettingCheckTest, ValuesAreCheckedByTheSetupDialogsRules) {
  const std::string folder = dir.Sub("estimates");
  std::filesystem::create_directories(folder);
  // A row passes when the stored text equals the third column, so normalising is tested too: "
  // ems: mitchell " under a lower-case key comes back trimmed and spelled "EMS: Mitchell", and
  // "win2pdf" comes back as "1".
  struct Case {
    std::string key, value, stored;  // stored "!": refused
    bool force = false;
  } cases[] = {
      {"EMSEstPlatform1", "EMS: CCC", "EMS: CCC"},
      {"emsestplatform2", " ems: mitchell ", "EMS: Mitchell"},
      {"EMSEstPlatform1", "Bogus", "!"},
      {"EMSEstPlatform1", "Custom #1", "!"},  // offered for location 5 only
      {"EMSEstPlatform6", "Custom #1", "Custom #1"},
      {"EMSEstPlatform5", "EMS: CCC", "!"},  // the dialog always writes it undefined
      {"EMSEstPlatform5", "*not defined", "*not defined"},
      {"EMSExportPath1", folder + "/", folder},
      {"EMSExportPath1", folder + "/../estimates", folder},
      {"EMSExportPath1", "/does/not/exist", "!"},
      {"EMSExportPath1", "/does/not/exist", "/does/not/exist", true},
      {"ImageDirectory", "", ""},
      {"ImageAcqMethod", "abc", "!"},
      {"ImageAcqMethod", "1.5", "!"},
      {"ImageAcqMethod", "99999", "!"},
      {"ImageAcqMethod", "-3", "-3"},
      {"PDFDriver", "99", "99"},
      {"PDFDriver", "win2pdf", "1"},
      {"PDFDriver", "2", "!"},
      {"MonitorPDFPath", "1", "1"},
      {"MonitorPDFPath", "yes", "!"},
      {"Limit EMS Date", "anything at all", "anything at all"},
  };
  for (const Case& c : cases) {
    const std::string got = Check(c.key, c.value, c.force);
    if (c.stored == "!") {
      // Only the marker is compared here; the wording of a refusal is pinned down in
      // MessageSaysWhatTheKeyTakes.
      EXPECT_EQ(got.substr(0, 1), "!") << c.key << "=" << c.value << " was taken as " << got;
    } else {
      EXPECT_EQ(got, c.stored) << c.key << "=" << c.value;
    }
  }
  EXPECT_EQ(Check("NoSuchKey", "5"), "!unknown");
}

TEST_F(SettingCheckTest, RelativeFolderIsMadeAbsolute) {
  std::filesystem::create_directories(dir.Sub("photos"));
  // The working directory belongs to the whole process, so it is put back before the expectation
  // and later tests are unaffected. Check has to run between the two switches, because "./photos"
  // is resolved against the directory current at that time.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string got = Check("ImageDirectory", "./photos");
  std::filesystem::current_path(before);
  EXPECT_EQ(got, dir.Sub("photos"));
}

TEST_F(SettingCheckTest, MessageSaysWhatTheKeyTakes) {
  EXPECT_EQ(Check("EMSEstPlatform1", "Bogus"),
            "!EMSEstPlatform1 takes \"EMS: Audatex\", \"EMS: CCC\", \"EMS: Mitchell\", "
            "\"*not defined\", not \"Bogus\"");
  EXPECT_NE(Check("EMSExportPath2", "/does/not/exist").find("--force"), std::string::npos);
}

// A fresh machine gets the defaults the table documents.
TEST_F(SettingCheckTest, DocumentedDefaultsAreWhatAFreshMachineGets) {
  testing::FakeEnv env(dir.path());
  Settings settings(&env, Settings::DefaultIniPath(&env));
  settings.LoadSettings();
  for (const SettingField& f : SettingFieldsOf(settings.record())) {
    std::string expected = f.default_text;
    // substr(1) drops only the tilde and keeps the slash, so "~/x" becomes the home directory
    // followed by "/x".
    if (expected.rfind("~/", 0) == 0) expected = env.HomeDirectory() + expected.substr(1);
    // A field points at either a text or a number; a null text pointer means the number is the one
    // to read.
    EXPECT_EQ(f.text ? *f.text : std::to_string(*f.number), expected) << f.key;
  }
}

TEST_F(SettingCheckTest, DocsHoldTheTableOfEveryKey) {
  // The macro must expand to a string literal, since it is joined with the path at compile time.
  // If the document cannot be opened, the buffer stays empty and the search below fails the test.
  std::ifstream in(BRISKEN_SOURCE_DIR "/docs/settings.md");
  std::stringstream doc;
  doc << in.rdbuf();
  EXPECT_NE(doc.str().find(SettingsTableMarkdown()), std::string::npos)
      << "docs/settings.md must hold this table:\n"
      << SettingsTableMarkdown();
}

}  // namespace
}  // namespace brisken::config

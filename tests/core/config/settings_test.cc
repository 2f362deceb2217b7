/*
 * Tests loading, saving and changing settings against an INI file in a temporary folder. Values
 * are planted in the file or the record, LoadSettings or SaveSettings moves them across, and the
 * other side is then inspected. A load also writes to the file, filling in missing or empty keys,
 * so tests that count writes or look for untouched keys take that into account. The later tests
 * cover observer notifications and the choice of usable delivery targets.
 */
#include "core/config/settings.h"

#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace brisken::config {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // Reads the file directly and not the record. The "<missing>" default keeps an absent key apart
  // from one that is present but empty, which Raw returns as "".
  std::string Raw(const std::string& key) {
    return platform::GetPrivateProfileString(kSection, key, "<missing>", 255, settings.ini_path());
  }
  // A failed ASSERT_TRUE leaves only this helper; the calling test goes on with the failure
  // recorded.
  void Put(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(kSection, key, value, settings.ini_path()));
  }

  // Members are built in this order and destroyed in reverse: env needs the folder's path, and
  // settings needs env for its pointer and its INI path.
  testing::TempDir dir;
  testing::FakeEnv env{dir.path()};
  Settings settings{&env, Settings::DefaultIniPath(&env)};
};

TEST_F(SettingsTest, FirstLoadWritesEveryKeyWithItsDefault) {
  settings.LoadSettings();
  EXPECT_EQ(settings.ini_path(), dir.path() + "/windows/ZamtLocal.ini");
  EXPECT_EQ(Raw("Limit EMS Date"), "0");
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Raw("EMSEstPlatform" + std::to_string(i)), kNotDefined);
  for (const char* key : {"EMSImportPath1", "EMSExportPath5", "ImageAcqMethod", "ImageDirectory",
                          "PDFDriver", "WorkfilePath", "MonitorPDFPath", "PDFSourcePath2"})
    EXPECT_EQ(Raw(key), "") << key;
  EXPECT_EQ(Raw("MIEDelivery"), dir.path() + "/home/Zamt/ImportMIE");
  EXPECT_EQ(Raw("MIERetrieval"), dir.path() + "/home/Zamt/ExportMIE");
  EXPECT_EQ(settings.record().mie_delivery, dir.path() + "/home/Zamt/ImportMIE");
}

TEST_F(SettingsTest, EmptyValueIsRewrittenWithTheDefault) {
  // An empty value counts as missing for a key whose default is not empty, while the filled
  // ImageDirectory below must survive the same load.
  Put("MIEDelivery", "");
  Put("ImageDirectory", "/photos");
  settings.LoadSettings();
  EXPECT_EQ(Raw("MIEDelivery"), dir.path() + "/home/Zamt/ImportMIE");
  EXPECT_EQ(settings.record().image_directory, "/photos");
}

TEST_F(SettingsTest, NumericKeys) {
  struct Case {
    // The text in the file, the number in the record before the load and the number expected after
    // it. A nonzero "before" separates "left alone" from "set to zero": "abc" keeps 7, "" turns 7
    // into 0.
    const char* pdf_driver;  // nullptr: key missing
    int16_t before;
    int16_t want;
  } cases[] = {
      {"abc", 7, 7},                                    // not numeric: unchanged
      {"", 7, 0},                                       // empty: 0, key rewritten empty
      {"1.5", 0, 2},                                    // rounded half to even
      {"2.5", 0, 2},   {"99", 0, 99}, {"70000", 5, 0},  // outside 16 bits: as if empty
      {nullptr, 5, 0},
  };
  // Each case gets its own folder and INI file, because a load rewrites keys and would otherwise
  // leak into the next case.
  for (const Case& c : cases) {
    testing::TempDir d;
    testing::FakeEnv e(d.path());
    Settings s(&e, Settings::DefaultIniPath(&e));
    if (c.pdf_driver) {
      ASSERT_TRUE(
          platform::WritePrivateProfileString(kSection, "PDFDriver", c.pdf_driver, s.ini_path()));
    }
    // A valid neighbour, which must load as 3 whatever happens to PDFDriver.
    ASSERT_TRUE(platform::WritePrivateProfileString(kSection, "ImageAcqMethod", "3", s.ini_path()));
    s.record().pdf_driver = c.before;
    s.LoadSettings();
    EXPECT_EQ(s.record().pdf_driver, c.want) << (c.pdf_driver ? c.pdf_driver : "(missing)");
    EXPECT_EQ(s.record().image_acq_method, 3);
  }
  // Text that is not numeric leaves the number alone, so the 0 expected below is the value the
  // record started with.
  Put("ImageAcqMethod", "abc");
  Put("MonitorPDFPath", "1");
  settings.LoadSettings();
  EXPECT_EQ(settings.record().image_acq_method, 0);
  EXPECT_EQ(settings.record().monitor_pdf_path, 1);
}

TEST_F(SettingsTest, LongValuesAreCutTo254) {
  // 300 characters go in and 254 come back, one less than the size of 255 that Raw passes when it
  // reads a key.
  Put("ImageDirectory", std::string(300, 'p'));
  settings.LoadSettings();
  EXPECT_EQ(settings.record().image_directory.size(), 254u);
}

TEST_F(SettingsTest, SaveWritesTrimmedValuesThatLoadBack) {
  settings.LoadSettings();
  settings.record().delivery_format[2] = "EMS: CCC";
  settings.record().delivery_folder[2] = "  /import/ccc  ";
  settings.record().pdf_driver = 99;
  settings.record().workfile_path = "/work";
  settings.SaveSettings();
  // A second object on the same file shows that the values came from disk and not from the first
  // record.
  Settings other(&env, settings.ini_path());
  other.LoadSettings();
  EXPECT_EQ(other.record().delivery_format[2], "EMS: CCC");
  EXPECT_EQ(other.record().delivery_folder[2], "/import/ccc");
  EXPECT_EQ(other.record().pdf_driver, 99);
  EXPECT_EQ(other.record().workfile_path, "/work");
}

// Through the Env a test fails one write among many: that key alone is missing, the call says so,
// and every other key is in the file.
TEST_F(SettingsTest, AFailedWriteIsReportedAndCostsOnlyItsKey) {
  settings.LoadSettings();
  settings.SetValue("ImageDirectory", "/photos");
  settings.SetValue("PDFDriver", "99");
  // The load above has already written keys, so the count restarts here; the third write of the
  // save is then the one that fails. The count must still reach the number of fields, which shows
  // that the save did not stop at the failure.
  env.profile_writes = 0;
  env.fail_profile_write = 3;
  settings.SaveSettings();
  EXPECT_EQ(env.profile_writes, static_cast<int>(SettingFieldsOf(settings.record()).size()));
  EXPECT_EQ(Raw("ImageDirectory"), "/photos");
  EXPECT_EQ(Raw("PDFDriver"), "99");
  env.profile_writes = 0;
  // With the count back at zero, the very next write fails. WorkfilePath then keeps the empty text
  // it already had in the file.
  env.fail_profile_write = 1;
  EXPECT_FALSE(settings.WriteSetting("WorkfilePath", "/work"));
  EXPECT_EQ(Raw("WorkfilePath"), "");
}

TEST_F(SettingsTest, TellsObserversOfLoadsAndChangedKeys) {
  struct Log : ModelObserver {
    std::vector<std::string> notes;
    void BeginReset() override { notes.push_back("begin"); }
    void EndReset() override { notes.push_back("end"); }
    void ValueChanged(std::string_view key) override { notes.emplace_back(key); }
  } form;
  settings.notifier().AddObserver(&form);
  settings.LoadSettings();
  // The key is found in any letter case, but observers are told its table spelling,
  // "ImageDirectory". The unknown key on the next line returns false and adds no note.
  EXPECT_TRUE(settings.SetValue("imagedirectory", "/photos"));
  EXPECT_FALSE(settings.SetValue("NoSuchKey", "x"));
  EXPECT_EQ(form.notes, (std::vector<std::string>{"begin", "end", "ImageDirectory"}));
  EXPECT_EQ(settings.record().image_directory, "/photos");
}

TEST_F(SettingsTest, DeliveryTargets) {
  std::string existing = dir.path();
  settings.LoadSettings();
  auto& r = settings.record();
  r.delivery_format[5] = "EMS: CCC";  // location 5 takes its format from slot 6
  r.delivery_folder[5] = existing;
  std::string flags;
  EXPECT_EQ(settings.GetDeliveryTargets(&flags), 0);
  // One letter for each of the locations 1 to 5, in order.
  EXPECT_EQ(flags, "NNNNN");

  r.delivery_format[6] = "EMS: CCC";
  r.delivery_format[1] = "EMS: Mitchell";
  r.delivery_folder[1] = dir.Sub("missing");  // a folder that does not exist is unusable
  r.delivery_format[3] = "EMS: Audatex";
  r.delivery_folder[3] = existing;
  // Location 1 has a format but a missing folder, 2 and 4 have no format, 3 has both, and 5 now
  // has its format from slot 6 and the folder set earlier. That gives N, N, Y, N, Y and a count of
  // 2.
  EXPECT_EQ(settings.GetDeliveryTargets(&flags), 2);
  EXPECT_EQ(flags, "NNYNY");
}

}  // namespace
}  // namespace brisken::config

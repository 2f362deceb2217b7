// The settings record: the in-memory copy of section "LocalSettings" of "ZamtLocal.ini", which
// lives in the Windows-directory stand-in. Missing keys are written back with their defaults the
// first time they are read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model_observer.h"
#include "platform/env.h"

namespace brisken::config {

inline constexpr char kIniFileName[] = "ZamtLocal.ini";
inline constexpr char kSection[] = "LocalSettings";
inline constexpr char kNotDefined[] = "*not defined";

// Values of PDFDriver; any other number works as the default driver.
inline constexpr int16_t kPdfDriverDefault = 0;
inline constexpr int16_t kPdfDriverWin2Pdf = 1;
inline constexpr int16_t kPdfDriverNone = 99;

struct SettingsRecord {
  std::string limit_ems_date;
  std::array<std::string, 7> delivery_format;  // slots 1..6 used; 6 is delivery location 5
  std::array<std::string, 6> delivery_folder;  // slots 1..5 used
  std::array<std::string, 6> estimate_folder;  // slots 1..5 used
  int16_t image_acq_method = 0;
  std::string image_directory;
  int16_t pdf_driver = kPdfDriverDefault;
  std::string mie_delivery;
  std::string mie_retrieval;
  std::string workfile_path;
  int16_t monitor_pdf_path = 0;
  std::array<std::string, 3> pdf_source_path;  // slots 1..2 used
};

// What a key may hold when it is set from outside the setup dialog (setting_check.h applies it).
enum class SettingRule {
  kText,       // anything
  kFormat,     // a delivery format the setup dialog offers for the key's location
  kFolder,     // a folder that exists, or empty for none
  kNumber,     // a 16-bit whole number
  kPdfDriver,  // one of the setup dialog's print drivers
  kOnOff,      // 0 or 1
};

// One key of section "LocalSettings" and where the record keeps it. Text keys are read as they
// stand; kNumber reads the leading number of any text, kNumberIfNumeric leaves the value as it was
// when the text is not a number. Empty keys read as 0.
struct SettingField {
  enum class Kind { kText, kNumber, kNumberIfNumeric };
  std::string key;
  Kind kind;
  std::string* text = nullptr;  // kText
  int16_t* number = nullptr;    // the number kinds
  SettingRule rule = SettingRule::kText;
  int slot = 0;              // the record's slot for indexed keys (EMSEstPlatform6: 6)
  std::string meaning;       // one line for people
  std::string default_text;  // what a fresh machine gets; "~" stands for the home folder
};

// Every key in the order it is read, written and shown, pointing into r.
std::vector<SettingField> SettingFieldsOf(SettingsRecord& r);

class Settings {
 public:
  // ini_path: the full path of "ZamtLocal.ini".
  Settings(platform::Env* env, std::string ini_path);

  // The settings of this user: "ZamtLocal.ini" in env's Windows directory.
  static std::string DefaultIniPath(platform::Env* env);

  const std::string& ini_path() const { return ini_path_; }
  SettingsRecord& record() { return record_; }
  const SettingsRecord& record() const { return record_; }

  // Reads key into *holder (at most 254 characters). When the key is missing or empty, writes the
  // holder's current text back under the key, leaves the holder as it is and returns false.
  bool ReadSetting(const std::string& key, std::string* holder);
  // Writes value, trimmed of blanks; true when the file was written.
  bool WriteSetting(const std::string& key, const std::string& value);

  // LoadSettings tells observers of a reset; SetValue of the one key it changed.
  void LoadSettings();
  void SaveSettings();
  // Changes one key of the record (not the file) the way the setup form does; false for a key
  // that is not one of SettingFieldsOf.
  bool SetValue(const std::string& key, const std::string& value);
  ModelNotifier& notifier() { return notifier_; }

  // Number of usable delivery locations; *flags gets five "Y"/"N" characters, one per location.
  int GetDeliveryTargets(std::string* flags) const;

 private:
  platform::Env* env_;
  std::string ini_path_;
  SettingsRecord record_;
  ModelNotifier notifier_;
};

}  // namespace brisken::config

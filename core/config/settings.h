// The settings record: the in-memory copy of section "LocalSettings" of "ZamtLocal.ini", which
// lives in the Windows-directory stand-in. Missing keys are written back with their defaults the
// first time they are read.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace brisken::config {

inline constexpr char kIniFileName[] = "ZamtLocal.ini";
inline constexpr char kSection[] = "LocalSettings";
inline constexpr char kNotDefined[] = "*not defined";

struct SettingsRecord {
  std::string limit_ems_date;
  std::array<std::string, 7> delivery_format;  // slots 1..6 used; 6 is delivery location 5
  std::array<std::string, 6> delivery_folder;  // slots 1..5 used
  std::array<std::string, 6> estimate_folder;  // slots 1..5 used
  int16_t image_acq_method = 0;
  std::string image_directory;
  int16_t pdf_driver = 0;  // 0 default driver, 1 Win2PDF, 99 none
  std::string mie_delivery;
  std::string mie_retrieval;
  std::string workfile_path;
  int16_t monitor_pdf_path = 0;
  std::array<std::string, 3> pdf_source_path;  // slots 1..2 used
};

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

  void LoadSettings();
  void SaveSettings();

  // Number of usable delivery locations; *flags gets five "Y"/"N" characters, one per location.
  int GetDeliveryTargets(std::string* flags) const;

 private:
  platform::Env* env_;
  std::string ini_path_;
  SettingsRecord record_;
};

}  // namespace brisken::config

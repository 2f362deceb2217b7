#include "core/config/settings.h"

#include "core/automation/variant.h"
#include "core/config/file_helpers.h"
#include "platform/fs.h"
#include "platform/ini_file.h"

namespace brisken::config {
namespace {

// The read buffer holds 256 characters and is passed as 255: values come back cut to 254.
constexpr size_t kReadSize = 255;

}  // namespace

Settings::Settings(platform::Env* env, std::string ini_path)
    : env_(env), ini_path_(std::move(ini_path)) {}

std::string Settings::DefaultIniPath(platform::Env* env) {
  return platform::JoinPath(env->WindowsDirectory(), kIniFileName);
}

bool Settings::ReadSetting(const std::string& key, std::string* holder) {
  std::string value = platform::GetPrivateProfileString(kSection, key, "", kReadSize, ini_path_);
  if (!value.empty()) {
    *holder = value;
    return true;
  }
  WriteSetting(key, *holder);
  return false;
}

bool Settings::WriteSetting(const std::string& key, const std::string& value) {
  return platform::WritePrivateProfileString(kSection, key, Trim(value), ini_path_);
}

void Settings::LoadSettings() {
  SettingsRecord& r = record_;
  r.image_acq_method = 0;
  r.image_directory.clear();
  for (int i = 1; i <= 5; ++i) {
    r.delivery_format[i] = kNotDefined;
    r.delivery_folder[i].clear();
    r.estimate_folder[i].clear();
  }
  r.delivery_format[6] = kNotDefined;
  r.limit_ems_date = "0";
  r.mie_delivery = platform::NativeDefaultPath(env_, "C:\\Zamt\\ImportMIE");
  r.mie_retrieval = platform::NativeDefaultPath(env_, "C:\\Zamt\\ExportMIE");

  ReadSetting("Limit EMS Date", &r.limit_ems_date);
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    ReadSetting("EMSEstPlatform" + n, &r.delivery_format[i]);
    ReadSetting("EMSImportPath" + n, &r.delivery_folder[i]);
    ReadSetting("EMSExportPath" + n, &r.estimate_folder[i]);
  }
  ReadSetting("EMSEstPlatform6", &r.delivery_format[6]);

  std::string t;
  ReadSetting("ImageAcqMethod", &t);
  if (!t.empty())
    r.image_acq_method = automation::RoundToInt16(automation::LeadingNumber(t)).value_or(0);
  ReadSetting("ImageDirectory", &r.image_directory);

  t.clear();
  ReadSetting("PDFDriver", &t);
  if (t.empty()) {
    r.pdf_driver = 0;
  } else if (automation::IsNumericText(t)) {
    // A number outside the 16-bit range is taken as if the key were empty.
    r.pdf_driver = automation::RoundToInt16(automation::LeadingNumber(t)).value_or(0);
  }

  ReadSetting("MIEDelivery", &r.mie_delivery);
  ReadSetting("MIERetrieval", &r.mie_retrieval);
  ReadSetting("WorkfilePath", &r.workfile_path);

  t.clear();
  ReadSetting("MonitorPDFPath", &t);
  if (t.empty()) {
    r.monitor_pdf_path = 0;
  } else if (automation::IsNumericText(t)) {
    r.monitor_pdf_path = automation::RoundToInt16(automation::LeadingNumber(t)).value_or(0);
  }
  ReadSetting("PDFSourcePath1", &r.pdf_source_path[1]);
  ReadSetting("PDFSourcePath2", &r.pdf_source_path[2]);
}

void Settings::SaveSettings() {
  const SettingsRecord& r = record_;
  WriteSetting("Limit EMS Date", r.limit_ems_date);
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    WriteSetting("EMSEstPlatform" + n, r.delivery_format[i]);
    WriteSetting("EMSImportPath" + n, r.delivery_folder[i]);
    WriteSetting("EMSExportPath" + n, r.estimate_folder[i]);
  }
  WriteSetting("EMSEstPlatform6", r.delivery_format[6]);
  WriteSetting("ImageAcqMethod", std::to_string(r.image_acq_method));
  WriteSetting("ImageDirectory", r.image_directory);
  WriteSetting("PDFDriver", std::to_string(r.pdf_driver));
  WriteSetting("MIEDelivery", r.mie_delivery);
  WriteSetting("MIERetrieval", r.mie_retrieval);
  WriteSetting("WorkfilePath", r.workfile_path);
  WriteSetting("MonitorPDFPath", std::to_string(r.monitor_pdf_path));
  WriteSetting("PDFSourcePath1", r.pdf_source_path[1]);
  WriteSetting("PDFSourcePath2", r.pdf_source_path[2]);
}

int Settings::GetDeliveryTargets(std::string* flags) const {
  *flags = "NNNNN";
  int count = 0;
  for (int i = 1; i <= 5; ++i) {
    const std::string& format = record_.delivery_format[i == 5 ? 6 : i];
    const std::string& folder = record_.delivery_folder[i];
    if (format != kNotDefined && !folder.empty() && FolderExists(folder)) {
      (*flags)[i - 1] = 'Y';
      ++count;
    }
  }
  return count;
}

}  // namespace brisken::config

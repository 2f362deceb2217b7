#include "core/config/settings.h"

#include "core/config/file_helpers.h"
#include "core/number_text.h"
#include "platform/fs.h"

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
  std::string value = env_->GetProfileString(kSection, key, "", kReadSize, ini_path_);
  if (!value.empty()) {
    *holder = value;
    return true;
  }
  WriteSetting(key, *holder);
  return false;
}

bool Settings::WriteSetting(const std::string& key, const std::string& value) {
  return env_->WriteProfileString(kSection, key, Trim(value), ini_path_);
}

std::vector<SettingField> SettingFieldsOf(SettingsRecord& r) {
  using K = SettingField::Kind;
  std::vector<SettingField> f = {{"Limit EMS Date", K::kText, &r.limit_ems_date}};
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    f.push_back({"EMSEstPlatform" + n, K::kText, &r.delivery_format[i]});
    f.push_back({"EMSImportPath" + n, K::kText, &r.delivery_folder[i]});
    f.push_back({"EMSExportPath" + n, K::kText, &r.estimate_folder[i]});
  }
  f.push_back({"EMSEstPlatform6", K::kText, &r.delivery_format[6]});
  f.push_back({"ImageAcqMethod", K::kNumber, nullptr, &r.image_acq_method});
  f.push_back({"ImageDirectory", K::kText, &r.image_directory});
  f.push_back({"PDFDriver", K::kNumberIfNumeric, nullptr, &r.pdf_driver});
  f.push_back({"MIEDelivery", K::kText, &r.mie_delivery});
  f.push_back({"MIERetrieval", K::kText, &r.mie_retrieval});
  f.push_back({"WorkfilePath", K::kText, &r.workfile_path});
  f.push_back({"MonitorPDFPath", K::kNumberIfNumeric, nullptr, &r.monitor_pdf_path});
  f.push_back({"PDFSourcePath1", K::kText, &r.pdf_source_path[1]});
  f.push_back({"PDFSourcePath2", K::kText, &r.pdf_source_path[2]});
  return f;
}

void Settings::LoadSettings() {
  notifier_.BeginReset();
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

  for (const SettingField& f : SettingFieldsOf(r)) {
    if (f.kind == SettingField::Kind::kText) {
      ReadSetting(f.key, f.text);
      continue;
    }
    std::string t;
    ReadSetting(f.key, &t);
    // A number outside the 16-bit range is taken as if the key were empty.
    if (t.empty()) {
      *f.number = 0;
    } else if (f.kind == SettingField::Kind::kNumber || IsNumericText(t)) {
      *f.number = RoundToInt16(LeadingNumber(t)).value_or(0);
    }
  }
  notifier_.EndReset();
}

void Settings::SaveSettings() {
  for (const SettingField& f : SettingFieldsOf(record_))
    WriteSetting(f.key, f.text ? *f.text : std::to_string(*f.number));
}

bool Settings::SetValue(const std::string& key, const std::string& value) {
  for (const SettingField& f : SettingFieldsOf(record_)) {
    if (!platform::EqualsIgnoreCase(f.key, key)) continue;
    if (f.text) {
      *f.text = value;
    } else {
      *f.number = RoundToInt16(LeadingNumber(value)).value_or(0);
    }
    notifier_.ValueChanged(f.key);
    return true;
  }
  return false;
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

/*
 * Moves the program's settings between a profile file and a record in memory. SettingFieldsOf ties
 * each key to a member of the record, and loading, saving and setting by key all walk that one
 * table. Loading also writes to the file, because ReadSetting stores the current value of a key it
 * finds empty. SetValue changes the record alone, so SaveSettings must follow for the change to
 * reach the file.
 */
#include "core/config/settings.h"

#include "core/config/file_helpers.h"
#include "core/number_text.h"
#include "platform/fs.h"

namespace brisken::config {
namespace {

// The read buffer holds 256 characters and is passed as 255: values come back cut to 254.
constexpr size_t kReadSize = 255;

}  // namespace

// Nothing is read yet: LoadSettings does that. env is kept as a plain pointer and used by the
// later calls, so it must outlive this object.
Settings::Settings(platform::Env* env, std::string ini_path)
    : env_(env), ini_path_(std::move(ini_path)) {}

std::string Settings::DefaultIniPath(platform::Env* env) {
  return platform::JoinPath(env->WindowsDirectory(), kIniFileName);
}

// *holder is both the fallback and the result. A missing key and an empty one look alike here, as
// the default asked for is "". In both cases *holder stays as it is and is written to the file,
// and the return is false.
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
  // Blanks around a value are lost on writing, so a value of blanks alone is stored as empty and
  // counts as missing at the next read.
  return env_->WriteProfileString(kSection, key, Trim(value), ini_path_);
}

// The fields hold pointers into r, not copies, so the list is good only while r lives. A kText
// field has its text pointer set and a null number pointer; the two number kinds have it the other
// way round. SaveSettings and SetValue rely on this when they choose by f.text.
std::vector<SettingField> SettingFieldsOf(SettingsRecord& r) {
  using K = SettingField::Kind;
  using R = SettingRule;
  std::vector<SettingField> f = {{"Limit EMS Date", K::kText, &r.limit_ems_date, nullptr, R::kText,
                                  0, "kept in the file and saved back; nothing uses it", "0"}};
  // The record's arrays are indexed from 1 here, so the index equals the digit at the end of the
  // key.
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    f.push_back({"EMSEstPlatform" + n, K::kText, &r.delivery_format[i], nullptr, R::kFormat, i,
                 i == 5 ? "not used: delivery location 5 takes its format from EMSEstPlatform6"
                        : "delivery format of delivery location " + n,
                 kNotDefined});
    f.push_back(
        {"EMSImportPath" + n, K::kText, &r.delivery_folder[i], nullptr, R::kFolder, i,
         "delivery location " + n + ": the folder the estimating system imports assignments from",
         ""});
    f.push_back({"EMSExportPath" + n, K::kText, &r.estimate_folder[i], nullptr, R::kFolder, i,
                 "EMS estimate folder " + n +
                     ": where the estimating system leaves the estimates it exports",
                 ""});
  }
  f.push_back({"EMSEstPlatform6", K::kText, &r.delivery_format[6], nullptr, R::kFormat, 6,
               "delivery format of delivery location 5", kNotDefined});
  f.push_back({"ImageAcqMethod", K::kNumber, nullptr, &r.image_acq_method, R::kNumber, 0,
               "kept in the file; the setup dialog sets it to 0", "0"});
  f.push_back({"ImageDirectory", K::kText, &r.image_directory, nullptr, R::kFolder, 0,
               "folder of digital photos", ""});
  f.push_back({"PDFDriver", K::kNumberIfNumeric, nullptr, &r.pdf_driver, R::kPdfDriver, 0,
               "print driver that captures printed documents", "0"});
  f.push_back({"MIEDelivery", K::kText, &r.mie_delivery, nullptr, R::kFolder, 0,
               "folder downloaded MIE estimate files are written into", "~/Zamt/ImportMIE"});
  f.push_back({"MIERetrieval", K::kText, &r.mie_retrieval, nullptr, R::kFolder, 0,
               "folder MIE files are looked for in", "~/Zamt/ExportMIE"});
  f.push_back(
      {"WorkfilePath", K::kText, &r.workfile_path, nullptr, R::kFolder, 0, "workfile folder", ""});
  f.push_back({"MonitorPDFPath", K::kNumberIfNumeric, nullptr, &r.monitor_pdf_path, R::kOnOff, 0,
               "1: watch the two PDF source folders for new PDF files", "0"});
  for (int i = 1; i <= 2; ++i) {
    f.push_back({"PDFSourcePath" + std::to_string(i), K::kText, &r.pdf_source_path[i], nullptr,
                 R::kFolder, i, "watched PDF folder " + std::to_string(i), ""});
  }
  return f;
}

void Settings::LoadSettings() {
  notifier_.BeginReset();
  SettingsRecord& r = record_;
  // The text values set here are what ReadSetting keeps and writes back for an empty key, so they
  // must be in place before the loop below.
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

  // The loop sends no notice for single keys; observers get one reset around the whole load.
  for (const SettingField& f : SettingFieldsOf(r)) {
    if (f.kind == SettingField::Kind::kText) {
      ReadSetting(f.key, f.text);
      continue;
    }
    // t starts empty, so a missing number key is written back empty and read as 0. A
    // kNumberIfNumeric field whose text is not numeric keeps the number it had before the load.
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

// The value is taken without a check against the field's rule, and a number that does not fit 16
// bits becomes 0. An unknown key changes nothing and returns false.
bool Settings::SetValue(const std::string& key, const std::string& value) {
  for (const SettingField& f : SettingFieldsOf(record_)) {
    if (!platform::EqualsIgnoreCase(f.key, key)) continue;
    if (f.text) {
      *f.text = value;
    } else {
      *f.number = RoundToInt16(LeadingNumber(value)).value_or(0);
    }
    // Observers get the key in the table's own spelling, whatever case the caller used.
    notifier_.ValueChanged(f.key);
    return true;
  }
  return false;
}

// Location i is reported in character i - 1. If only locations 1 and 5 are ready, *flags is
// "YNNNY" and the return is 2.
int Settings::GetDeliveryTargets(std::string* flags) const {
  *flags = "NNNNN";
  int count = 0;
  for (int i = 1; i <= 5; ++i) {
    const std::string& format = record_.delivery_format[i == 5 ? 6 : i];
    const std::string& folder = record_.delivery_folder[i];
    // The disk is asked anew on each call, so the answer can change while the settings stay the
    // same.
    if (format != kNotDefined && !folder.empty() && FolderExists(folder)) {
      (*flags)[i - 1] = 'Y';
      ++count;
    }
  }
  return count;
}

}  // namespace brisken::config

/*
 * Checks a text meant for a setting against the rule its field carries, and puts the same rules
 * into words. A caller finds the field by key and passes it to CheckSettingValue, which hands back
 * the text to store or an error built from ValidValuesText. Fixed lists come from SettingChoices
 * for both the check and the description, so the two agree. Nothing is saved here.
 */
#include "core/config/setting_check.h"

#include <filesystem>

#include "core/config/file_helpers.h"
#include "core/config/setup_form.h"
#include "core/number_text.h"
#include "platform/fs.h"

namespace brisken::config {
namespace {

std::string Quoted(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "\"" : ", \"") + item + "\"";
  return text;
}

// Normalizing works on the text alone, so a folder that does not exist yet gets an absolute path
// too. "/srv/x/../shop/" becomes "/srv/shop", while "/" keeps its only slash. When no absolute
// path can be had, the text comes back unchanged.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// The field handed out points into r, so r must outlive it, and writing through the field changes
// r. On false, *field is left as it was.
bool FindSettingField(SettingsRecord& r, const std::string& key, SettingField* field) {
  for (SettingField& f : SettingFieldsOf(r)) {
    if (!platform::EqualsIgnoreCase(f.key, key)) continue;
    *field = std::move(f);
    return true;
  }
  return false;
}

std::vector<std::string> SettingChoices(const SettingField& field) {
  switch (field.rule) {
    case SettingRule::kFormat:
      // Location 5 keeps its format in slot 6; the dialog always writes slot 5 undefined.
      if (field.slot == kLocationCount) return {kNotDefined};
      return LocationFormatItems(field.slot == kLocationCount + 1 ? kLocationCount : field.slot);
    case SettingRule::kPdfDriver: {
      std::vector<std::string> values;
      // The values are the stored driver numbers that PdfDriverOfItem gives, not the positions in
      // the dialog's list.
      for (size_t i = 0; i < SetupForm::PdfDriverItems().size(); ++i)
        values.push_back(std::to_string(PdfDriverOfItem(static_cast<int>(i))));
      return values;
    }
    case SettingRule::kOnOff:
      return {"0", "1"};
    default:
      return {};
  }
}

std::string ValidValuesText(const SettingField& field) {
  switch (field.rule) {
    case SettingRule::kText:
      return "any text";
    case SettingRule::kFolder:
      return "an existing folder (made absolute; --force for one that will exist later), or "
             "empty";
    case SettingRule::kNumber:
      return "a whole number from -32768 to 32767";
    case SettingRule::kPdfDriver: {
      std::string text;
      const auto& names = SetupForm::PdfDriverItems();
      for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(PdfDriverOfItem(static_cast<int>(i))) + " (" +
                names[i] + ")";
      }
      return text;
    }
    default:
      return Quoted(SettingChoices(field));
  }
}

// *stored is written even when the check fails, so it is fit for use only after true. *error is
// set only on false.
bool CheckSettingValue(const SettingField& field, const std::string& value, bool force,
                       std::string* stored, std::string* error) {
  const std::string text = Trim(value);
  *stored = text;
  switch (field.rule) {
    case SettingRule::kText:
      return true;
    case SettingRule::kFolder:
      if (text.empty()) return true;
      *stored = Absolute(text);
      if (force || FolderAccepted(*stored)) return true;
      *error = "no folder at " + *stored + " (give --force to keep a folder that will exist later)";
      return false;
    case SettingRule::kNumber: {
      const double number = LeadingNumber(text);
      const std::optional<int16_t> whole = RoundToInt16(number);
      // The comparison with the unrounded number rejects fractions: 2.5 equals no whole number.
      // What is stored is rewritten from the number, not copied from the typed text.
      if (IsNumericText(text) && whole && *whole == number) {
        *stored = std::to_string(*whole);
        return true;
      }
      break;
    }
    case SettingRule::kPdfDriver: {
      // The dialog's names stand for their numbers.
      const auto& names = SetupForm::PdfDriverItems();
      for (size_t i = 0; i < names.size(); ++i)
        if (platform::EqualsIgnoreCase(text, names[i]))
          *stored = std::to_string(PdfDriverOfItem(static_cast<int>(i)));
      // By now a driver name has been replaced by its number in *stored, and other text is
      // unchanged. The shared loop then accepts it only if it is one of the listed numbers.
      [[fallthrough]];
    }
    default:
      for (const std::string& choice : SettingChoices(field)) {
        if (platform::EqualsIgnoreCase(*stored, choice)) {
          *stored = choice;
          return true;
        }
      }
      break;
  }
  *error = field.key + " takes " + ValidValuesText(field) + ", not \"" + text + "\"";
  return false;
}

std::string SettingsTableMarkdown() {
  // The record only gives the fields something to point at. Its values are not read, since the
  // defaults shown come from default_text.
  SettingsRecord record;
  std::string table =
      "| Key | Meaning | Default | Valid values |\n"
      "|---|---|---|---|\n";
  for (const SettingField& f : SettingFieldsOf(record)) {
    table += "| `" + f.key + "` | " + f.meaning + " | " +
             (f.default_text.empty() ? "(empty)" : "`" + f.default_text + "`") + " | " +
             ValidValuesText(f) + " |\n";
  }
  return table;
}

}  // namespace brisken::config

// Settings given from outside the setup dialog (the command line) checked by the dialog's own
// rules, and each key described for people: one line for `settings list` and a row of
// docs/settings.md.
#pragma once

#include <string>
#include <vector>

#include "core/config/settings.h"

namespace brisken::config {

// The field of key, compared without regard to case; false when there is no such key.
bool FindSettingField(SettingsRecord& r, const std::string& key, SettingField* field);

// The values a key takes from a fixed list (formats, print drivers, 0/1); empty for the others.
std::vector<std::string> SettingChoices(const SettingField& field);
// What the key accepts, in a few words.
std::string ValidValuesText(const SettingField& field);

// Checks value (trimmed) against the field's rule. *stored gets what to write: a choice in its
// own spelling, a folder made absolute. force accepts a folder that does not exist yet. False with
// *error saying what the key takes.
bool CheckSettingValue(const SettingField& field, const std::string& value, bool force,
                       std::string* stored, std::string* error);

// The table of every key (key, meaning, default, valid values) as docs/settings.md holds it.
std::string SettingsTableMarkdown();

}  // namespace brisken::config

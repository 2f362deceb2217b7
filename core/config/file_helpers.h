// Small file and text helpers used throughout the program.
#pragma once

#include <functional>
#include <string>

#include "platform/env.h"

namespace brisken::config {

// True only for a file whose length can be had and is greater than 0.
bool FileExists(const std::string& path);
// False for "" and for a path ending in "?" or "*"; otherwise true when the path names anything:
// a folder, or an existing file.
bool FolderExists(const std::string& path);
// The first name that a listing of path (a file, a folder or a pattern) returns, or "".
std::string FirstMatch(const std::string& path);
// Waits until the time of day has passed start + seconds (or midnight has passed), calling
// pump_events meanwhile to let pending events run.
void Pause(platform::Env* env, float seconds, const std::function<void()>& pump_events);
// The characters before the first NUL; "" when there is none.
std::string TrimAtNull(const std::string& text);
// The characters after the last ':', '\' or '/'; the whole path when it holds none of them.
std::string FileNameOf(const std::string& path);
// From the last '.' to the end, the dot included; "" when there is no dot.
std::string ExtensionOf(const std::string& path);
// A new GUID in braced upper-case registry form, 38 characters; "" when none can be made.
std::string NewGuidText(platform::Env* env);
// Leading and trailing blanks (spaces and tabs) removed.
std::string Trim(const std::string& text);

}  // namespace brisken::config

// The PDF printer's per-user setting that tells it where to write: its output file name pattern.
// The key is only opened, never created, so nothing is written where the printer is not installed.
#pragma once

#include <string>

namespace brisken::media {

inline constexpr char kWin2PdfKey[] = "HKEY_CURRENT_USER\\Software\\Dane Prairie Systems\\Win2PDF";
inline constexpr char kWin2PdfValueName[] = "PDFFileName";
inline constexpr int kRegString = 1;  // REG_SZ
inline constexpr int kRegDword = 4;   // REG_DWORD

// Both ignore every failure, as the printer's setting is only a convenience for the user.
void SetRegistryValue(const std::string& registry_file, const std::string& key,
                      const std::string& name, const std::string& data, int type);
void DeleteRegistryValue(const std::string& registry_file, const std::string& key,
                         const std::string& name);

}  // namespace brisken::media

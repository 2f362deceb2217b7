/*
 * Converts byte strings to UTF-16 through one helper; the two public functions differ only in the
 * code page they pass.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/wide_text.h"

namespace brisken::windows {
namespace {

// The first call measures, the second fills. Empty input returns early because the API rejects a
// length of 0.
std::wstring Widen(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

}  // namespace

std::wstring WideText(std::string_view bytes) { return Widen(CP_ACP, bytes); }

std::wstring WideTableText(std::string_view bytes) { return Widen(1252, bytes); }

}  // namespace brisken::windows

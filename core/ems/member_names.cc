#include "core/ems/member_names.h"

#include "platform/file_io.h"

namespace brisken::ems {
namespace {

bool Exists(const std::string& path) { return platform::InfoOf(path).has_value(); }

}  // namespace

std::string ResolveMember(platform::CaseInsensitiveResolver& resolver, const std::string& path) {
  if (path.empty()) return "";
  // A folder listed already answers at once; otherwise a few likely spellings cost less than
  // listing what may be a very large folder.
  if (resolver.HasIndex(platform::ParentOf(path))) return resolver.Resolve(path);
  if (Exists(path)) return path;
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string stem = path.substr(0, dot);
    std::string ext = path.substr(dot);
    for (const std::string& candidate :
         {stem + platform::ToLowerAscii(ext), stem + platform::ToUpperAscii(ext)}) {
      if (candidate != path && Exists(candidate)) return candidate;
    }
  }
  return resolver.Resolve(path);
}

std::string ResolveExistingFile(platform::CaseInsensitiveResolver& resolver,
                                const std::string& path) {
  std::string found = ResolveMember(resolver, path);
  if (found.empty()) return "";
  const std::optional<platform::FileInfo> info = platform::InfoOf(found);
  if (!info || !info->is_regular || info->size <= 0) return "";
  return found;
}

}  // namespace brisken::ems

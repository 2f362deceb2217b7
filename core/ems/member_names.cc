#include "core/ems/member_names.h"

#include <sys/stat.h>

namespace brisken::ems {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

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
  struct stat st;
  if (::stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return "";
  return found;
}

}  // namespace brisken::ems

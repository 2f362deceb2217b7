// Plain files of one folder served under "/": the request path is reduced to a name below the
// folder ("." and ".." resolved without ever climbing above it), and a file whose real path lies
// outside the folder (a link out) or that is not a regular file is not served.
#pragma once

#include <string>

namespace dataup {

// Opens the file url names below root; -1 when there is none to serve. An empty path or a folder
// stands for its "index.html". *size is set to the file's length.
int OpenStaticFile(const std::string& root, const std::string& url, long long* size,
                   std::string* content_type);

// The Content-Type for a file name, by its ending.
std::string ContentTypeOf(const std::string& name);

}  // namespace dataup

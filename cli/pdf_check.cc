#include "cli/pdf_check.h"

#include <fstream>

#include "platform/fs.h"

namespace brisken::cli {

bool LooksLikePdf(const std::string& path) {
  // Only a regular file is opened: a FIFO named here must not block the command.
  if (!platform::FileSizeOf(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("%PDF-") != std::string::npos;
}

}  // namespace brisken::cli

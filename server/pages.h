// The thirteen /dataup/ pages. Each takes the request body as the client sent it and answers a
// reply body; a refusal is a reply with "Status" other than "SUCCESS" and an "ErrorMessage" that
// says why.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "server/store.h"

namespace dataup {

// The body of a file-carrying request, fed as it arrives.
class FileRequest {
 public:
  virtual ~FileRequest() = default;
  virtual void Feed(const char* data, size_t len) = 0;
  // Ends the request: stores or rolls back, and answers.
  virtual std::string Finish() = 0;
};

class Pages {
 public:
  explicit Pages(Store* store) : store_(store) {}

  // page: as PageKey() gives it, for example "writefile.asp".
  static bool IsKnown(const std::string& page);
  static bool CarriesFile(const std::string& page);

  std::string Text(const std::string& page, const std::string& body);
  std::unique_ptr<FileRequest> StartFile(const std::string& page);

 private:
  std::string BeginTransaction(const std::vector<Field>& f);
  std::string InsertItem(const std::string& kind, const std::vector<Field>& f);
  std::string Commit(const std::vector<Field>& f);
  std::string ReadAssignment(const std::vector<Field>& f, bool basename);
  std::string ReadExport(const std::vector<Field>& f, bool mie);

  Store* store_;
};

}  // namespace dataup

// The thirteen /dataup/ pages. Each takes the request body as the client sent it and answers a
// reply body; a refusal is a reply with "Status" other than "SUCCESS" and an "ErrorMessage" that
// says why.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

  // One row per page: its name as clients write it (matched without regard to case) and how it
  // is answered: a text page from its whole body, a file page from its body as it arrives.
  struct Page {
    const char* name;
    std::string (*text)(Pages*, const std::vector<Field>&);
    std::unique_ptr<FileRequest> (*file)(Store*);
  };
  static const std::vector<Page>& All();

  // page: as PageKey() gives it, for example "writefile.asp".
  static bool IsKnown(const std::string& page) { return Find(page) != nullptr; }
  static bool CarriesFile(const std::string& page) {
    return Find(page) != nullptr && Find(page)->file != nullptr;
  }

  std::string Text(const std::string& page, const std::string& body);
  std::unique_ptr<FileRequest> StartFile(const std::string& page);

 private:
  static const Page* Find(const std::string& page);
  std::string BeginTransaction(const std::vector<Field>& f);
  std::string InsertItem(const std::string& kind, const std::vector<Field>& f);
  std::string Commit(const std::vector<Field>& f);
  std::string ReadAssignment(const std::vector<Field>& f, bool basename);
  std::string ReadExport(const std::vector<Field>& f, bool mie);

  Store* store_;
};

}  // namespace dataup

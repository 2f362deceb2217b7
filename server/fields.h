// The tagged-field format of the /dataup/ pages: "key:value" followed by one TAB, in a row. The
// server reads requests with the same rules the client uses to read replies, and writes replies
// that a client can walk from the start.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dataup {

using Field = std::pair<std::string, std::string>;

// Every TAB-terminated field of body in order; text after the last TAB is returned in rest. A field
// whose colon is missing or first has an empty key.
std::vector<Field> SplitFields(const std::string& body, std::string* rest = nullptr);

// The value of the first field named key.
std::optional<std::string> FindValue(const std::vector<Field>& fields, const std::string& key);

// Parses a whole decimal number of at most 18 digits with nothing around it.
std::optional<long long> ParseCount(const std::string& text);

// Builds a reply body field by field.
class Reply {
 public:
  // A value may not hold a TAB: it would end the field early, so TABs become blanks.
  Reply& Add(const std::string& key, const std::string& value);
  // The binary "Export" field: the byte count first, then the raw bytes, last in the reply.
  Reply& AddExport(const std::string& bytes);
  const std::string& body() const { return body_; }

  static Reply Success() { return Reply().Add("Status", "SUCCESS"); }
  static Reply Failure(const std::string& message) {
    return Reply().Add("Status", "FAILURE").Add("ErrorMessage", message);
  }

 private:
  std::string body_;
};

}  // namespace dataup

/*
 * Walks a server reply field by field and judges the answer. NextField describes the field at one
 * position, FieldStart steps it through the reply until a key matches, and the lookups built on it
 * use that first match. ReadExport, ReadInfoSucceeded and UploadSucceeded turn the looked-up
 * fields into a result or a message. Nothing is kept between calls, so each lookup starts again at
 * position 1.
 */
#include "core/transfer/reply_reader.h"

#include <cmath>
#include <limits>

#include "core/transfer/protocol.h"
#include "platform/fs.h"

namespace brisken::transfer {

// *pos is read but not moved; the caller steps it by *length + 1. For "A:1", TAB, "B:2", TAB the
// call at 1 gives length 3, so the next field starts at 5.
bool NextField(const std::string& reply, int64_t* pos, int64_t* length, std::string* key,
               std::string* value) {
  key->clear();
  value->clear();
  *length = 0;
  const int64_t size = static_cast<int64_t>(reply.size());
  if (*pos < 1 || *pos > size) return false;
  const size_t start = static_cast<size_t>(*pos - 1);
  const size_t tab = reply.find('\t', start);
  if (tab == std::string::npos) return true;
  *length = static_cast<int64_t>(tab - start);
  if (*length == 0) return true;
  // The first colon splits the field, so "T:10:30" gives key "T" and value "10:30". A colon found
  // behind the TAB belongs to a later field and must not count.
  const size_t colon = reply.find(':', start);
  if (colon == std::string::npos || colon >= tab || colon == start) return true;
  *key = reply.substr(start, colon - start);
  *value = reply.substr(colon + 1, tab - colon - 1);
  return true;
}

namespace {

// The 1-based start of the first field named name, or 0.
int64_t FieldStart(const std::string& reply, const std::string& name, std::string* value) {
  int64_t pos = 1, length = 0;
  std::string key;
  // Where length is 0, at an empty field or in a tail without a TAB, the step is one byte, so the
  // walk still reaches the end.
  while (NextField(reply, &pos, &length, &key, value)) {
    if (key == name) return pos;
    pos += length + 1;
  }
  value->clear();
  return 0;
}

}  // namespace

bool FindField(const std::string& reply, const std::string& name, std::string* value) {
  return FieldStart(reply, name, value) > 0;
}

std::string FieldValue(const std::string& reply, const std::string& name) {
  std::string value;
  FindField(reply, name, &value);
  return value;
}

bool FindBinaryField(const std::string& reply, const std::string& name, int64_t count,
                     std::string* value) {
  std::string ignored;
  int64_t start = FieldStart(reply, name, &ignored);
  value->clear();
  if (start == 0) return false;
  // Skips the name and its colon: with "Export" at position 1, from is 0 + 6 + 1 = 7. A TAB must
  // still stand somewhere behind the name, or FieldStart would not have found the field.
  size_t from = static_cast<size_t>(start - 1) + name.size() + 1;
  if (from < reply.size() && count > 0) *value = reply.substr(from, static_cast<size_t>(count));
  return true;
}

int32_t LeadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  double number = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      number += (text[i] - '0') * scale;
      digits = true;
    }
  }
  if (!digits) return 0;
  number = std::nearbyint(negative ? -number : number);  // halves go to the even neighbour
  // The range is tested while the value is still a double, since casting one that does not fit is
  // undefined: "2147483648" gives 0.
  if (number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(number);
}

bool ReadExport(const std::string& reply, const std::string& page, std::string* data,
                std::string* message) {
  data->clear();
  const bool mie = page == kReadMIEPage;
  const std::string prefix = mie ? "MIEBlobReadError: " : "EMSBlobReadError: ";
  std::string status, text;
  if (!FindField(reply, "Status", &status)) {
    *message = prefix + "No Status returned";
    return false;
  }
  if (platform::ToUpperAscii(status) != kSuccess) {
    *message = prefix + (FindField(reply, "ErrorMessage", &text) ? text : "Unspecified Error!");
    return false;
  }
  if (!FindField(reply, "ExportSize", &text)) {
    *message = prefix + "No Export Size returned";
    return false;
  }
  int32_t size = LeadingNumber(text);
  // No announced bytes is a success with empty data, and the Export field is not looked for.
  if (size <= 0) return true;
  if (!FindBinaryField(reply, "Export", size, data)) {
    *message = page == kReadAssignmentEMSPage ? "EMSBlobReadError: No  data returned"
                                              : prefix + "No export data returned";
    return false;
  }
  // A reply that ends inside the export would leave a cut file behind as if it were whole.
  if (static_cast<int64_t>(data->size()) < size) {
    *message = prefix + "Export data cut short: " + std::to_string(size) + " bytes announced, " +
               std::to_string(data->size()) + " received";
    data->clear();
    return false;
  }
  return true;
}

bool ReadInfoSucceeded(const std::string& reply, std::string* message) {
  std::string status, text;
  if (!FindField(reply, "Status", &status)) {
    *message = "Read Error: No Status returned";
    return false;
  }
  if (platform::ToUpperAscii(status) != kSuccess) {
    *message =
        "Read Error: " + (FindField(reply, "ErrorMessage", &text) ? text : "Unspecified Error!");
    return false;
  }
  return true;
}

bool UploadSucceeded(const std::string& reply, std::string* message) {
  // No case folding here, unlike in ReadExport and ReadInfoSucceeded: "Success" passes there and
  // fails here. A missing Status reads as "" and fails too.
  if (FieldValue(reply, "Status") == kSuccess) return true;
  *message = FieldValue(reply, "ErrorMessage");
  return false;
}

}  // namespace brisken::transfer

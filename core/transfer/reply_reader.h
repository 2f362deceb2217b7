// The reply side of the /dataup/ pages: fields are found by walking the reply from its start, one
// TAB-terminated field at a time. A field with no TAB behind it is never found, and keys compare
// exactly. Positions are 1-based, as the walk is defined.
#pragma once

#include <cstdint>
#include <string>

namespace brisken::transfer {

// The field that starts at *pos. False when *pos is outside the reply; else true with the field's
// length (0 when no TAB follows), its key and value ("" when it has none).
bool NextField(const std::string& reply, int64_t* pos, int64_t* length, std::string* key,
               std::string* value);
// The value of the first field whose key is name.
bool FindField(const std::string& reply, const std::string& name, std::string* value);
// FindField's value, "" when the field is not there.
std::string FieldValue(const std::string& reply, const std::string& name);
// The count bytes right behind "name:", TABs included (fewer when the reply ends first).
bool FindBinaryField(const std::string& reply, const std::string& name, int64_t count,
                     std::string* value);

// The whole number at the start of text: leading blanks skipped, what follows the number ignored,
// a fraction rounded; 0 when text does not start with a number or the number does not fit 32 bits.
int32_t LeadingNumber(const std::string& text);

// An export page's answer ("/dataup/ReadAssignmentExport.asp", "/dataup/ReadAssignmentEMS.asp" or
// "/dataup/ReadMIE.asp"): true with the export's bytes, or false with the page's message.
bool ReadExport(const std::string& reply, const std::string& page, std::string* data,
                std::string* message);
// The answer of "/dataup/ReadAssignment.asp" or "/dataup/ReadAssignmentBasename.asp": true when
// the page did its work; else false with "Read Error: " and the reason.
bool ReadInfoSucceeded(const std::string& reply, std::string* message);
// An upload page's answer: true only for "Status" exactly "SUCCESS"; else false with the server's
// "ErrorMessage" ("" when it gave none).
bool UploadSucceeded(const std::string& reply, std::string* message);

}  // namespace brisken::transfer

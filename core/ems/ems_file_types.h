// The fixed tables of the EMS subsystem: the 18 EMS file types (whose index is the file-type number
// used in every estimate's file list and by the upload) and the 18 assignment parts.
#pragma once

#include <string>
#include <vector>

namespace brisken::ems {

struct EmsFileType {
  std::string caption;
  std::string table_name;       // what the upload sends for a file of this type
  std::string lettered_ending;  // 12345a.ad1
  std::string plain_ending;     // 12345.ad1
};

struct AssignmentPart {
  std::string part_name;  // what the server is asked for
  std::string temp_file;  // the file in the session folder that receives it
};

// An ending that names no real file: a type with it is never part of a set of that naming.
inline constexpr char kNoFileEnding[] = ".XXXXX";
inline constexpr int kEmsFileTypeCount = 18;
inline constexpr int kMieFileType = 17;

// Both tables, built on first use and never changed or replaced for the life of the process, so a
// reference into them stays good whatever else runs meanwhile.
const std::vector<EmsFileType>& EmsFileTypes();
const std::vector<AssignmentPart>& AssignmentParts();

}  // namespace brisken::ems

// Single "MIE" estimate files: finding the one that belongs to an estimate in the retrieval folder,
// and storing a downloaded one under a fresh name in the delivery folder.
#pragma once

#include <string>

#include "platform/env.h"

namespace brisken::ems {

// Looks in retrieval_folder for the MIE file of claim_number: first the last eight characters of
// the claim (trimmed, "-" made "_") + ".mie", else the first file, in name order, whose name is the
// whole claim ("-" and blanks made "_") followed by anything and ".mie". Letter case is ignored.
// A claim that would name a file outside the folder finds nothing.
bool LocateMIEFile(const std::string& retrieval_folder, const std::string& claim_number,
                   std::string* path);

// Writes data into delivery_folder under "<hundredths of a second since midnight>.mie", waiting
// for the clock while that name is taken; never replaces a file. *path gets the new file. On
// failure *message is "Cannot save MIE (<reason>)" and no part-written file is left behind.
bool SaveMIEFile(platform::Env* env, const std::string& delivery_folder, const std::string& data,
                 std::string* path, std::string* message);

}  // namespace brisken::ems

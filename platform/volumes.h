// The drive list: the roots a user would start looking for a folder from.
#pragma once

#include <string>
#include <vector>

namespace brisken::platform {

// "/", the home folder, and the volumes mounted under /media, /run/media and /mnt, in that order.
std::vector<std::string> VolumeRoots(const std::string& home);

}  // namespace brisken::platform

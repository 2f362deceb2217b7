/*
 * Makes a uniquely named folder under the system's temporary directory, writes test files into it,
 * and deletes the tree on destruction. ReadFileBytes is the binary counterpart for checking what
 * was written.
 */
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace brisken::testing {

TempDir::TempDir() {
  // A new folder of a random name; create_directory fails for one that exists already.
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "brisken-test-%08x", static_cast<unsigned>(random()));
    std::error_code ec;
    // An existing folder gives false, not an exception, so the loop draws another name, up to 100
    // times.
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = (base / name).string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::path full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  // Binary mode keeps CR LF as given; the stream closes on return, before the caller uses the
  // path.
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // A file that cannot be opened gives "", just like an empty one.
  return out.str();
}

}  // namespace brisken::testing

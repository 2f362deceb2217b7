#include "core/ems/assignment_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "core/config/file_helpers.h"
#include "core/ems/ems_messages.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

constexpr int kPartCount = 18;

// Parts of each layout, as numbers into AssignmentParts.
constexpr int kMitchellFirst = 0, kMitchellCount = 7;
constexpr int kADPFirst = 7, kADPCount = 5;
constexpr int kCCCFirst = 12, kCCCCount = 5;
constexpr int kMIEPart = 17;

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

std::string WithError(const std::string& message, const std::string& description) {
  return message + msg::kErrorLead + description + msg::kErrorTail;
}

// The numbered base of a Mitchell delivery: "A" and a random number below a million.
std::string RandomMitchellBase(platform::Env* env) {
  static std::optional<std::mt19937> random;  // seeded from the clock once per process
  if (!random) random.emplace(static_cast<uint32_t>(env->SecondsSinceMidnight() * 1000));
  const double draw = std::generate_canonical<double, 32>(*random);
  return "A" + std::to_string(static_cast<long>(std::nearbyint(draw * 999999)));
}

}  // namespace

std::string PlainFileName(const std::string& name) {
  std::string plain = config::FileNameOf(name);
  std::string kept;
  for (char c : plain) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) kept += c;
  }
  kept = config::Trim(kept);
  const size_t start = kept.find_first_not_of(".-");
  return start == std::string::npos ? "" : kept.substr(start);
}

bool CopyIntoFolder(const std::string& source, const std::string& folder, const std::string& name,
                    std::string* error) {
  platform::ScopedFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    *error = std::strerror(errno);
    return false;
  }
  std::string aside = platform::JoinPath(folder, "." + name + ".XXXXXX");
  int out = ::mkostemp(aside.data(), O_CLOEXEC);
  if (out < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(out, 0644) == 0;
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(out, buffer, static_cast<size_t>(n));
  }
  if (!ok) *error = std::strerror(errno);
  if (::close(out) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(aside.c_str(), platform::JoinPath(folder, name).c_str()) != 0) {
    *error = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(aside.c_str());
  return ok;
}

AssignmentWriter::AssignmentWriter(platform::Env* env, const EmsState& ems,
                                   const config::SettingsRecord& settings, std::string selection,
                                   std::string session_folder, std::string assignment_guid,
                                   AssignmentWindow& window)
    : env_(env),
      ems_(ems),
      settings_(settings),
      selection_(std::move(selection)),
      session_folder_(std::move(session_folder)),
      assignment_guid_(std::move(assignment_guid)),
      window_(window) {}

std::string AssignmentWriter::TempPathOf(int j) const {
  const AssignmentPart& part = ems_.assignment_parts[static_cast<size_t>(j)];
  // "MIT", "ADP", "CCC" or "MIE": the layouts share temporary names, so each waits apart.
  return platform::JoinPath(platform::JoinPath(session_folder_, part.part_name.substr(0, 3)),
                            part.temp_file);
}

bool AssignmentWriter::WriteAssignment(std::string* message) {
  std::string flags = "NNNNN";
  bool need[kPartCount] = {};
  auto mark = [&](int first, int count) {
    for (int j = first; j < first + count; ++j) need[j] = true;
  };
  for (int i = 1; i <= 5; ++i) {
    const std::string& folder = settings_.delivery_folder[i];
    if (folder.empty() || selection_.size() < 5 || selection_[i - 1] != 'Y') continue;
    if (config::FolderExists(folder)) flags[i - 1] = 'Y';
    const std::string& format = settings_.delivery_format[i == 5 ? 6 : i];
    if (format == kFormatAudatex) mark(kADPFirst, kADPCount);
    if (format == kFormatCCC) mark(kCCCFirst, kCCCCount);
    if (format == kFormatMitchell) mark(kMitchellFirst, kMitchellCount);
    if (format == kFormatMIE) mark(kMIEPart, 1);
  }
  if (flags == "NNNNN") {
    *message = msg::kNoValidExportPaths;
    return false;
  }
  for (int j = 0; j < kPartCount; ++j) {
    if (window_.CancelRequested()) {
      *message = msg::kUserCancelled;
      return false;
    }
    if (need[j] && !FetchAssignmentPart(j, message)) return false;
    window_.DrawStatus(static_cast<int16_t>(j * 4 + 7));
  }
  // A later location's success stands for the run, as the estimating systems only need one copy.
  bool result = false;
  std::string last_message;
  for (int i = 1; i <= 5; ++i) {
    if (flags[i - 1] == 'Y' && selection_[i - 1] == 'Y') {
      WriteByFormat(settings_.delivery_format[i == 5 ? 6 : i], settings_.delivery_folder[i],
                    &result, &last_message);
    }
    window_.DrawStatus(static_cast<int16_t>(i * 5 + 75));
  }
  if (result) {
    window_.DrawStatus(100);
    return true;
  }
  *message = last_message;
  return false;
}

bool AssignmentWriter::WriteByFormat(const std::string& format, const std::string& folder,
                                     bool* result, std::string* message) {
  if (format == kFormatMitchell) return *result = WriteMitchellAssignment(folder, message);
  if (format == kFormatCCC) return *result = WriteCCCAssignment(folder, message);
  if (format == kFormatAudatex) return *result = WriteADPAssignment(folder, message);
  if (format == kFormatMIE) return *result = WriteMIEAssignment(folder, message);
  if (format == kFormatXactimate || format == config::kNotDefined) return *result = true;
  return false;
}

bool AssignmentWriter::FetchAssignmentPart(int j, std::string* message) {
  const std::string path = TempPathOf(j);
  ::mkdir(platform::ParentOf(path).c_str(), 0700);
  ::unlink(path.c_str());
  if (config::FileExists(path)) {
    *message = msg::kCannotDeleteTempPrefix + path;
    return false;
  }
  std::string data;
  if (!window_.GetAssignmentEMS(assignment_guid_,
                                ems_.assignment_parts[static_cast<size_t>(j)].part_name, &data,
                                message)) {
    return false;
  }
  if (data.empty()) return true;
  *message = msg::kCannotSaveTempPrefix + ems_.file_types[static_cast<size_t>(j)].caption;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && WriteAll(fd, data.data(), data.size());
  std::string why = ok ? "" : std::strerror(errno);
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(path.c_str());
    *message = WithError(*message, why);
  }
  return ok;
}

bool AssignmentWriter::WriteLayout(const char* start_message, const std::string& folder, int first,
                                   const std::vector<std::string>& endings, bool numbered,
                                   std::string* message) {
  *message = start_message;
  if (!config::FolderExists(folder)) {
    *message = msg::kInvalidDestination;
    return false;
  }
  std::string base;
  if (numbered) {
    do {
      base = RandomMitchellBase(env_);
    } while (!platform::ListDirectory(folder, base + ".*", true).empty());
  } else if (!ServerBaseName(&base, message)) {
    return false;
  }
  for (size_t k = 0; k < endings.size(); ++k) {
    std::string error;
    const std::string name = base + endings[k];
    if (!CopyIntoFolder(TempPathOf(first + static_cast<int>(k)), folder, name, &error)) {
      *message = WithError(start_message, error);
      return false;
    }
    written_.push_back(platform::JoinPath(folder, name));
  }
  *message = msg::kOk;
  return true;
}

bool AssignmentWriter::ServerBaseName(std::string* base, std::string* message) {
  const std::string raw = window_.ReadAssignmentBasename(message);
  *base = PlainFileName(raw);
  if (!base->empty()) return true;
  // A failed read already says why; a name that reduces to nothing gets its own message.
  if (*message == msg::kOk) *message = msg::kUnusableBaseNamePrefix + raw + "\"";
  return false;
}

bool AssignmentWriter::WriteMitchellAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingMitchell, folder, kMitchellFirst,
                     {".env", "a.ad1", "b.ad2", "v.veh", "a.dbt", "b.dbt", "v.dbt"}, true, message);
}

bool AssignmentWriter::WriteCCCAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingCCC, folder, kCCCFirst, {".env", ".ad1", ".ad2", ".veh", ".dbt"},
                     false, message);
}

bool AssignmentWriter::WriteADPAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingADP, folder, kADPFirst, {".env", ".ad1", ".ad2", ".veh", ".dbt"},
                     false, message);
}

bool AssignmentWriter::WriteMIEAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingMIE, folder, kMIEPart, {".mie"}, false, message);
}

}  // namespace brisken::ems

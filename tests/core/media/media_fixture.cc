/*
 * Sets up the state shared by the media tests and writes the small files they feed in: the
 * constructors make the temporary folders and point the live settings at them, and the helpers
 * give PDF text and file times.
 */
#include "tests/core/media/media_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

namespace brisken::testing {

MediaTest::MediaTest() {
  std::filesystem::create_directories(dir.Sub("windows"));
  std::filesystem::create_directories(dir.Sub("session"));
  state.session_folder = dir.Sub("session");
  state.initialised = true;
  // Files written by the test are then a good hour old, long finished.
  env.now_ = std::time(nullptr) + 3600;
}

CaptureTest::CaptureTest() {
  auto& s = state.settings.record();
  s.pdf_driver = 0;
  s.monitor_pdf_path = 0;
  s.pdf_source_path[1] = dir.Sub("watch1");
  s.pdf_source_path[2] = dir.Sub("watch2");
  std::filesystem::create_directories(dir.Sub("watch1"));
}

std::string PdfEnd() {
  return "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
}

std::string Pdf(const std::string& tag) { return "%PDF-1.4\n" + tag + "\n" + PdfEnd(); }

// A failed ASSERT only leaves this function, so the calling test carries on after it.
void SetMtime(const std::string& path, std::time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With -1, mktime works out daylight saving for the date itself.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace brisken::testing

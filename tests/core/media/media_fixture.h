// A process with a session folder, a fake clock an hour ahead of the files it writes, and scripted
// message boxes; plus small file helpers for the media tests.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/automation/process_state.h"
#include "core/automation/window_requests.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::testing {

// Sets the file's modification time.
void SetMtime(const std::string& path, std::time_t t);
// A local time as the clock would give it.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

// The end of a whole PDF: its cross-reference table, trailer and end-of-file marker.
std::string PdfEnd();
// A small stand-in for a printed document: header, tag, and a whole PDF's end.
std::string Pdf(const std::string& tag);

class MediaTest : public ::testing::Test {
 protected:
  MediaTest();

  std::string Session(const std::string& name) const { return state.session_folder + "/" + name; }
  // What the media functions work with, taken from the process as the agent takes it.
  media::MediaDeps Deps() { return automation::MediaDepsOf(state); }

  TempDir dir;
  FakeEnv env{dir.path()};
  ScriptedUi ui;
  ProcessState state{&env, &ui, dir.Sub("windows/ZamtLocal.ini")};
};

// Print capture with the default printer driver, monitoring off, and the monitored folders
// watch1 (present) and watch2 (absent) in the test folder.
class CaptureTest : public MediaTest {
 protected:
  CaptureTest();
};

}  // namespace brisken::testing

// Runs a program as a child without a shell: arguments pass as they are (spaces, quotes and all),
// stdout and stderr are collected apart, and a child that does not finish in time is killed and
// reported, so a hang fails the test instead of stopping the run.
#pragma once

#include <string>
#include <vector>

namespace brisken::testing {

struct ProgramResult {
  int status = -1;  // exit code; -1 when it could not start or was killed
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs argv[0] with argv and exactly the environment env ("NAME=value"); stdin is empty.
ProgramResult RunProgramIn(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, int timeout_seconds = 120);

// Runs the built brisken-cli with args, with HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// BRISKEN_WINDIR inside home (home, home/config, home/cache, home/windows).
ProgramResult RunCli(const std::string& home, const std::vector<std::string>& args,
                     int timeout_seconds = 120);

}  // namespace brisken::testing

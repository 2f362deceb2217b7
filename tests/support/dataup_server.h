// Runs the reference server as a child process on a free loopback port, with its data in a fresh
// folder, for tests that post over real HTTP. The process is stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace brisken::testing {

class DataupServer {
 public:
  // extra_args: for example {"--fault", "AppendToFile.asp:3:fail:Disk full"}.
  explicit DataupServer(std::vector<std::string> extra_args = {});
  ~DataupServer();
  DataupServer(const DataupServer&) = delete;
  DataupServer& operator=(const DataupServer&) = delete;

  // Stops the server (or reaps it when it has ended by itself) and starts it again on the same
  // data folder; the port may change.
  void Restart(std::vector<std::string> extra_args = {});
  // Waits for the server to end by itself: its exit code, or minus the signal that ended it.
  int WaitForExit();

  bool running() const { return port_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  // The URL the server announced it listens on.
  const std::string& url() const { return url_; }
  // "127.0.0.1:PORT", the form a server name takes.
  std::string server_name() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& data_dir() const { return data_.path(); }

  // Runs "dataup-server COMMAND --data DIR ARGS..." and returns its exit code and stdout.
  int RunCommand(const std::string& command, const std::vector<std::string>& args,
                 std::string* output = nullptr) const;
  nlohmann::json Dump() const;

  // The program's path.
  static std::string Binary();

 private:
  void Start(const std::vector<std::string>& extra_args);
  void Stop();

  TempDir data_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string url_;
};

// Runs argv and collects its stdout; returns the exit code, or -1 when it cannot be started.
int RunProgram(const std::vector<std::string>& argv, std::string* output);

}  // namespace brisken::testing

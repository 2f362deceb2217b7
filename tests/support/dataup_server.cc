/*
 * Starts the server by fork and exec with its stdout on a pipe, and learns the port from the first
 * line it prints. A positive pid_ means a child still to be reaped; a positive port_ means that
 * child announced itself. One-shot commands use the same Spawn, but their output is read to the
 * end before they are reaped. Dump is such a command, run on the same data folder as the server.
 */
#include "tests/support/dataup_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace brisken::testing {
namespace {

// Starts argv with its stdout on a pipe; returns the child's pid (-1 on failure) and sets
// *out_fd to the pipe's reading end.
pid_t Spawn(std::vector<std::string> args, int* out_fd) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; the caller sees exit code 127, not a failed Spawn.
    _exit(127);
  }
  // The parent must drop its writing end, or reads from the pipe would never reach the end after
  // the child exits.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return -1;
  }
  *out_fd = out[0];
  return pid;
}

}  // namespace

std::string DataupServer::Binary() { return DATAUP_SERVER_PATH; }

DataupServer::DataupServer(std::vector<std::string> extra_args) { Start(extra_args); }

void DataupServer::Start(const std::vector<std::string>& extra_args) {
  // Cleared first, so a start that fails at any point leaves running() false.
  port_ = 0;
  std::vector<std::string> args = {Binary(), "--listen", "127.0.0.1:0", "--data", data_.path()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out = -1;
  pid_ = Spawn(args, &out);
  if (pid_ < 0) return;
  // The first line names the port the server took.
  std::string line;
  char c;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  size_t colon = line.rfind(':');
  const std::string announce = "dataup-server listening on ";
  if (line.rfind(announce, 0) == 0 && colon != std::string::npos) {
    port_ = std::atoi(line.c_str() + colon + 1);
    url_ = line.substr(announce.size());
  }
}

DataupServer::~DataupServer() { Stop(); }

void DataupServer::Stop() {
  // The guard matters: kill with pid -1 would signal every process the user may signal. Waiting
  // afterwards makes sure the old server is gone before Restart reuses its data folder.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  port_ = 0;
}

void DataupServer::Restart(std::vector<std::string> extra_args) {
  Stop();
  Start(extra_args);
}

int DataupServer::WaitForExit() {
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  // Forgetting the reaped pid keeps Stop from signalling a process that has since been given the
  // same number.
  pid_ = -1;
  port_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  int out = -1;
  pid_t pid = Spawn(argv, &out);
  if (pid < 0) return -1;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  // The output is drained before waitpid, because a child that fills the pipe blocks until someone
  // reads it and would never exit.
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int DataupServer::RunCommand(const std::string& command, const std::vector<std::string>& args,
                             std::string* output) const {
  std::vector<std::string> argv = {Binary(), command, "--data", data_.path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, output);
}

nlohmann::json DataupServer::Dump() const {
  std::string out;
  if (RunCommand("dump", {"--json"}, &out) != 0) return nullptr;
  // Output that does not parse gives a discarded value instead of an exception; a failed command
  // gives JSON null.
  return nlohmann::json::parse(out, nullptr, false);
}

}  // namespace brisken::testing

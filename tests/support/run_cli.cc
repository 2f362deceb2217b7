/*
 * Starts a child with its stdout and stderr on two pipes, then polls both against one deadline
 * until each reaches end of file, and only after that reaps the child. RunCli builds an argument
 * list and a small fixed environment and passes them to RunProgramIn, so both share the same
 * timeout and result handling.
 */
#include "tests/support/run_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace brisken::testing {
namespace {

// The pointers lead into the given strings, which must stay alive and unchanged while the array is
// used; the closing null is how posix_spawn finds its end.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

ProgramResult RunProgramIn(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, int timeout_seconds) {
  ProgramResult result;
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes on
  // descriptors 1 and 2 stay open there.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> args = argv, vars = env;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, PointersTo(args).data(),
                                  PointersTo(vars).data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends, or the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]), close(err[0]);
    return result;
  }

  const double deadline = MonotonicSeconds() + timeout_seconds;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // The added millisecond rounds up: with 0.0004 s left, poll waits 1 ms instead of spinning on
    // 0.
    if (poll(fds, 2, static_cast<int>(left * 1000) + 1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[8192];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  // A killed child is waited for as well, so no zombie stays behind.
  waitpid(pid, &status, 0);
  if (!result.timed_out && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

ProgramResult RunCli(const std::string& home, const std::vector<std::string>& args,
                     int timeout_seconds) {
  std::vector<std::string> argv = {BRISKEN_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgramIn(argv,
                      {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                       "XDG_CACHE_HOME=" + home + "/cache", "BRISKEN_WINDIR=" + home + "/windows"},
                      timeout_seconds);
}

}  // namespace brisken::testing

// bench-upload: how fast a file reaches the reference server on loopback, whole and in 32 KB
// chunks through the agent's own transfer code, against curl posting the same bytes whole to the
// same server in the same run. Each upload runs in a child process so that its peak memory can be
// read on its own.
//
//   bench-upload [--size-mb N] [--keep]     (default 100 MB)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/transfer/file_transmitter.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "platform/env.h"
#include "tests/support/dataup_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// In the child: one upload through the agent's transfer code. Exit code 0 when stored.
int UploadWithAgent(const std::string& server, const std::string& file, int64_t size, bool chunked,
                    const std::string& session) {
  brisken::platform::Env* env = brisken::platform::Env::Default();
  brisken::transfer::clsComm http([env] { env->ProcessPendingEvents(); },
                                  brisken::transfer::DefaultAsyncCtlFactory());
  http.ServerName = server;
  http.PostPage = brisken::transfer::kBeginAttachmentTransactionPage;
  std::string message, location;
  // The transaction has to be opened first: the reply carries the TransactionGUID that
  // TransmitFile is given below.
  if (!http.SendData(brisken::transfer::BeginAttachmentTransactionBody(), &message)) {
    std::fprintf(stderr, "begin: %s\n", message.c_str());
    return 1;
  }
  std::string txn = brisken::transfer::FieldValue(http.Response, "TransactionGUID");
  // The transmitter is handed the same clsComm that opened the transaction; chunked is the one
  // setting that differs between the two agent runs.
  brisken::transfer::FileTransmitter tx(http, session, chunked);
  if (!tx.TransmitFile("bench.bin", {file, size}, &message, &location, txn)) {
    std::fprintf(stderr, "upload: %s\n", message.c_str());
    return 1;
  }
  return 0;
}

// What one child process cost; ok is set only when it exited normally with code 0.
struct Run {
  double seconds = 0;
  long max_rss_kb = 0;
  bool ok = false;
};

// Forks, runs fn in the child and makes its return value the exit code. The child leaves through
// _exit, so it neither flushes its copy of the parent's buffered output, which would print it
// twice, nor runs the parent's exit handlers. wait4 reports the usage of this one child, and the
// time covers everything from the fork to its end.
template <typename Fn>
Run InChild(Fn fn) {
  Run run;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.max_rss_kb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Replaces the child with curl. -T sends the file as the body and -X POST changes the method from
// PUT; -f turns an HTTP error status into a failing exit code. A header name with nothing after
// the colon leaves that header out, and without Expect curl does not pause for a 100 Continue. The
// return is reached only if curl cannot be started, and 127 then marks the run as failed.
int RunCurl(const std::string& url, const std::string& request_file) {
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  execlp("curl", "curl", "-sS", "-f", "-X", "POST", "-T", request_file.c_str(), "-H",
         "Content-Type:", "-H", "Expect:", url.c_str(), static_cast<char*>(nullptr));
  return 127;
}

// Writes prefix, size bytes of filler and suffix, reusing one 1 MiB block so that this process
// stays small before it forks.
bool WriteFileOfSize(const std::string& path, int64_t size, const std::string& prefix,
                     const std::string& suffix) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << prefix;
  std::vector<char> block(1 << 20);
  // The same bytes on each run: 0, 131, 11 and so on, repeating every 251 bytes within a block.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) % 251);
  for (int64_t left = size; left > 0;) {
    // 100,000,000 bytes take 95 full blocks and a last piece of 385,280.
    int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size()));
    out.write(block.data(), n);
    left -= n;
  }
  out << suffix;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t size_mb = 100;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    // As the last argument, --size-mb has no value to take and falls through to the usage message.
    if (std::strcmp(argv[i], "--size-mb") == 0 && i + 1 < argc) {
      size_mb = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench-upload [--size-mb N] [--keep]\n");
      return 2;
    }
  }
  // Decimal megabytes, matching the 1e6 in the MB/s figure below.
  const int64_t size = size_mb * 1000 * 1000;
  char tmpl[] = "/tmp/bench-upload-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string root = tmpl;
  fs::create_directories(root + "/session");
  // Set before the library registers itself and before any child is forked, so all of them see
  // this run's folder.
  setenv("BRISKEN_WINDIR", root.c_str(), 1);

  // Register the poster in this run's own registry, as the installer would.
  void* lib = dlopen(PELLAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  auto reg = lib ? reinterpret_cast<int32_t (*)()>(dlsym(lib, "DllRegisterServer")) : nullptr;
  if (reg == nullptr || reg() != 0) {
    std::fprintf(stderr, "cannot register %s\n", PELLAM_LIBRARY_PATH);
    return 1;
  }
  brisken::testing::DataupServer server;
  if (!server.running()) {
    std::fprintf(stderr, "cannot start %s\n", brisken::testing::DataupServer::Binary().c_str());
    return 1;
  }
  const std::string name = server.server_name();

  const std::string file = root + "/upload.bin";
  WriteFileOfSize(file, size, "", "");
  // curl posts the very request the agent sends whole: the fields, the file and the trailer.
  std::string txn_reply;
  {
    // This object lives only inside the block, so it is gone before the timed children are forked.
    brisken::transfer::clsComm http(
        [] { brisken::platform::Env::Default()->ProcessPendingEvents(); },
        brisken::transfer::DefaultAsyncCtlFactory());
    http.ServerName = name;
    http.PostPage = brisken::transfer::kBeginAttachmentTransactionPage;
    std::string message;
    http.SendData(brisken::transfer::BeginAttachmentTransactionBody(), &message);
    txn_reply = brisken::transfer::FieldValue(http.Response, "TransactionGUID");
  }
  // Fields and trailer make this file slightly larger than size, but the rates below count only
  // the size bytes.
  const std::string request_file = root + "/request.bin";
  WriteFileOfSize(request_file, size,
                  brisken::transfer::WriteFileBody("bench.bin", txn_reply, size), "\x04");

  std::printf("bench-upload: %lld MB to dataup-server on %s\n", static_cast<long long>(size_mb),
              name.c_str());
  // InChild waits for its child, so the three uploads run one after another and do not compete.
  // The agent runs also time their own opening of a transaction; the one curl uses was opened
  // above.
  Run curl =
      InChild([&] { return RunCurl("http://" + name + "/dataup/WriteFile.asp", request_file); });
  Run whole = InChild([&] { return UploadWithAgent(name, file, size, false, root + "/session"); });
  Run chunked = InChild([&] { return UploadWithAgent(name, file, size, true, root + "/session"); });

  auto line = [&](const char* what, const Run& r) {
    // With curl at 0.25 s, a 100 MB run of 0.5 s shows 200 MB/s and 0.50x, so figures above 1 are
    // faster than curl.
    double mbps = static_cast<double>(size) / 1e6 / r.seconds;
    std::printf("  %-34s %7.2f s  %8.1f MB/s  %5.2fx curl  peak RSS %6.1f MB%s\n", what, r.seconds,
                mbps, curl.seconds / r.seconds, r.max_rss_kb / 1024.0, r.ok ? "" : "  FAILED");
  };
  line("curl -X POST -T (peer, whole)", curl);
  line("agent, whole file", whole);
  line("agent, 32,768-byte chunks", chunked);

  if (!keep) fs::remove_all(root);
  return curl.ok && whole.ok && chunked.ok ? 0 : 1;
}

// The server under load on loopback: idle kept-alive connections and clients that trickle a byte a
// second cost no worker, so a fresh agent's upload still goes through; many agents uploading at
// once all commit byte-identical files. Sizes come from the environment so a bench run can be
// heavier: DATAUP_LOAD_IDLE (200), DATAUP_LOAD_TRICKLERS (20), DATAUP_LOAD_AGENTS (100).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/sha256.h"
#include "tests/support/dataup_server.h"
#include "tests/support/raw_http.h"

extern char** environ;

namespace {

using brisken::testing::DataupServer;
using brisken::testing::RawConnection;
using brisken::testing::TempDir;

int FromEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string Bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17) % 251);
  return s;
}

std::string Sha(const std::string& bytes) {
  dataup::Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.Hex();
}

// An upload_agent run in the background; Finish() waits for it.
class AgentRun {
 public:
  AgentRun(const std::string& server, const std::string& file) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string binary = UPLOAD_AGENT_PATH;
    char* argv[] = {binary.data(), const_cast<char*>(server.c_str()),
                    const_cast<char*>(file.c_str()), nullptr};
    if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fd_ = out[0];
  }
  // True when the agent exited 0; *output is what it printed.
  bool Finish(std::string* output) {
    char buf[512];
    ssize_t n;
    while (fd_ >= 0 && (n = read(fd_, buf, sizeof buf)) > 0) output->append(buf, n);
    if (fd_ >= 0) close(fd_);
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

// The dump's files by location.
std::map<std::string, nlohmann::json> FilesOf(const nlohmann::json& dump) {
  std::map<std::string, nlohmann::json> files;
  for (const auto& tx : dump["transactions"]) {
    for (const auto& f : tx["files"]) files[f["location"]] = f;
  }
  return files;
}

TEST(ServerLoad, IdleAndTricklingConnectionsDoNotHoldUpAFreshUpload) {
  const int idle_count = FromEnv("DATAUP_LOAD_IDLE", 200);
  const int trickle_count = FromEnv("DATAUP_LOAD_TRICKLERS", 20);
  DataupServer server;
  ASSERT_TRUE(server.running());

  // Each idle connection posts once, as an agent does, then keeps its connection.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < idle_count; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.port()));
    int status = 0;
    std::string reply;
    ASSERT_TRUE(idle.back()->SendPost("/dataup/ReadMIE.asp", "GUID:{NONE}\t"));
    ASSERT_TRUE(idle.back()->ReadReply(&status, &reply)) << "idle connection " << i;
  }
  // Tricklers announce a body and send it a byte a second, for as long as the test runs.
  std::vector<std::unique_ptr<RawConnection>> tricklers;
  for (int i = 0; i < trickle_count; ++i) {
    tricklers.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(tricklers.back()->SendHead("/dataup/BeginAttachmentTransaction.asp", 1000));
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& t : tricklers) t->Send("C");
      for (int i = 0; i < 10 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  TempDir dir;
  const std::string bytes = Bytes(200000, 7);
  auto start = std::chrono::steady_clock::now();
  AgentRun fresh(server.server_name(), dir.WriteFile("photo.jpg", bytes));
  std::string output;
  bool uploaded = fresh.Finish(&output);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  trickle.join();
  ASSERT_TRUE(uploaded) << output;
  std::printf("fresh upload of %zu bytes beside %d idle and %d trickling connections: %.2f s\n",
              bytes.size(), idle_count, trickle_count, seconds);
  std::string location =
      output.substr(output.find(' ') + 1, output.find('\n') - output.find(' ') - 1);
  EXPECT_EQ(FilesOf(server.Dump())[location]["sha256"], Sha(bytes));

  // The idle connections are still served, and the tricklers were never answered.
  for (size_t i = 0; i < idle.size(); i += 50) {
    int status = 0;
    std::string reply;
    ASSERT_TRUE(idle[i]->SendPost("/dataup/ReadMIE.asp", "GUID:{NONE}\t"));
    EXPECT_TRUE(idle[i]->ReadReply(&status, &reply)) << "idle connection " << i;
  }
  EXPECT_EQ(server.Dump()["transactions"].size(), 1u);
}

TEST(ServerLoad, ManyAgentsUploadingAtOnceAllCommitWholeFiles) {
  const int agents = FromEnv("DATAUP_LOAD_AGENTS", 100);
  DataupServer server;
  ASSERT_TRUE(server.running());
  TempDir dir;
  std::vector<std::string> contents;
  std::vector<std::unique_ptr<AgentRun>> runs;
  for (int i = 0; i < agents; ++i) {
    contents.push_back(Bytes(1000 + static_cast<size_t>(i) * 1500, i));
    runs.push_back(std::make_unique<AgentRun>(
        server.server_name(), dir.WriteFile("p" + std::to_string(i) + ".jpg", contents.back())));
  }
  std::map<std::string, std::string> expected;  // location -> SHA-256 of the source
  for (int i = 0; i < agents; ++i) {
    std::string output;
    ASSERT_TRUE(runs[i]->Finish(&output)) << "agent " << i;
    std::string location =
        output.substr(output.find(' ') + 1, output.find('\n') - output.find(' ') - 1);
    expected[location] = Sha(contents[i]);
  }
  nlohmann::json dump = server.Dump();
  ASSERT_EQ(dump["transactions"].size(), static_cast<size_t>(agents));
  for (const auto& tx : dump["transactions"]) EXPECT_EQ(tx["state"], "committed");
  auto files = FilesOf(dump);
  for (const auto& [location, sha] : expected) {
    EXPECT_EQ(files[location]["sha256"], sha) << location;
    EXPECT_EQ(files[location]["size"], files[location]["size_on_disk"]) << location;
  }
  std::string report;
  EXPECT_EQ(server.RunCommand("check", {}, &report), 0) << report;
}

}  // namespace

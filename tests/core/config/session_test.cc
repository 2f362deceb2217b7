#include "core/config/session.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "core/automation/process_state.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::config {
namespace {

using testing::ReadFileBytes;

// Opens a session for s the way Init does.
bool Open(ProcessState& s) {
  return OpenSession(s.env, s.temp_file_location, &s.session_folder, &s.session_lock,
                     &s.command_status);
}

std::string Counter(int16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

class SessionTest : public ::testing::Test {
 protected:
  std::string Client() { return env.ShellFolderPath(kInternetCacheFolder) + "/RuvoClient"; }
  std::string Master() { return Client() + "/Master.dat"; }
  void SetCounter(const std::string& bytes) {
    std::filesystem::create_directories(Client());
    dir.WriteFile(Master().substr(dir.path().size() + 1), bytes);
  }

  testing::TempDir dir;
  testing::FakeEnv env{dir.path()};
  testing::ScriptedUi ui;
  ProcessState state{&env, &ui};
};

TEST_F(SessionTest, FirstRunCreatesClientFolderAndCounter) {
  ASSERT_TRUE(Open(state));
  EXPECT_EQ(state.session_folder, Client() + "/IEUser1");
  EXPECT_TRUE(std::filesystem::is_directory(state.session_folder));
  EXPECT_EQ(ReadFileBytes(Master()), Counter(2));
}

// FAT, exFAT and some network mounts (reachable through TempFileLocation) have no hard links.
TEST_F(SessionTest, FirstRunWorksWithoutHardLinks) {
  env.hard_links = false;
  ASSERT_TRUE(Open(state)) << state.command_status;
  EXPECT_EQ(state.session_folder, Client() + "/IEUser1");
  EXPECT_EQ(ReadFileBytes(Master()), Counter(2));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Client()), {}), 2);  // no leftovers
}

TEST_F(SessionTest, CounterValues) {
  struct Case {
    std::string stored;
    std::string folder;
    int16_t left;
  } cases[] = {
      {Counter(8), "IEUser8", 1},
      {Counter(0), "IEUser0", 1},
      {Counter(3), "IEUser3", 4},
      {Counter(12), "IEUser12", 1},
      {Counter(-2), "IEUser-2", -1},
      {std::string("\x05", 1), "IEUser5", 6},  // cut short: the missing byte reads as zero
      {"", "IEUser1", 2},                      // empty counts as missing: rewritten holding 1
  };
  for (const Case& c : cases) {
    SetCounter(c.stored);
    ProcessState s(&env, &ui);
    ASSERT_TRUE(Open(s)) << c.folder;
    EXPECT_EQ(platform::BaseNameOf(s.session_folder), c.folder);
    EXPECT_EQ(ReadFileBytes(Master()), Counter(c.left)) << c.folder;
  }
}

TEST_F(SessionTest, EmptiesOnlyPlainFilesOfTheSlot) {
  SetCounter(Counter(4));
  dir.WriteFile(Client().substr(dir.path().size() + 1) + "/IEUser4/old.jpg", "x");
  dir.WriteFile(Client().substr(dir.path().size() + 1) + "/IEUser4/Chunks/c1", "x");
  dir.WriteFile(Client().substr(dir.path().size() + 1) + "/IEUser5/other.jpg", "x");
  ASSERT_TRUE(Open(state));
  EXPECT_FALSE(std::filesystem::exists(state.session_folder + "/old.jpg"));
  EXPECT_TRUE(std::filesystem::exists(state.session_folder + "/Chunks/c1"));
  EXPECT_TRUE(std::filesystem::exists(Client() + "/IEUser5/other.jpg"));
}

TEST_F(SessionTest, TempFileLocationChoosesTheShellFolder) {
  state.temp_file_location = 26;
  ASSERT_TRUE(Open(state));
  EXPECT_EQ(state.session_folder, env.ShellFolderPath(26) + "/RuvoClient/IEUser1");
}

TEST_F(SessionTest, LockedCounterFailsAfterFourAttempts) {
  SetCounter(Counter(3));
  // Another process holds it.
  auto held =
      platform::ExclusiveFile::Open(Master(), platform::ExclusiveFile::Mode::kReadWrite, nullptr);
  ASSERT_NE(held, nullptr);
  state.command_status = "Failed";
  const float start = env.seconds_;
  EXPECT_FALSE(Open(state));
  held.reset();
  EXPECT_EQ(state.command_status, "Failed");
  EXPECT_EQ(state.session_folder, "");
  EXPECT_GE(env.seconds_ - start, 1.5f);  // three half-second pauses
  EXPECT_EQ(ReadFileBytes(Master()), Counter(3));
}

TEST_F(SessionTest, UncreatableFoldersAreReported) {
  // The shell folder is a file: the client folder cannot be made inside it.
  dir.WriteFile("shell/5", "not a folder");
  state.temp_file_location = 5;
  EXPECT_FALSE(Open(state));
  EXPECT_EQ(state.command_status, "Cannot create session path");

  // A folder where the counter file belongs cannot be made into the file.
  ProcessState other(&env, &ui);
  std::filesystem::create_directories(Master());
  EXPECT_FALSE(Open(other));
  EXPECT_EQ(other.command_status, "Cannot create master file");
}

// A slot whose owner still lives is neither handed out again nor emptied: when all eight are held
// the next process goes on past eight, and a slot let go is handed out again in its turn.
TEST_F(SessionTest, AHeldSlotIsSkippedAndNeverEmptied) {
  ASSERT_TRUE(Open(state));
  const std::string mine = state.session_folder + "/photo.jpg";
  dir.WriteFile(mine.substr(dir.path().size() + 1), "mine");
  std::vector<std::unique_ptr<ProcessState>> others;
  std::vector<std::string> folders;
  for (int i = 0; i < 8; ++i) {
    others.push_back(std::make_unique<ProcessState>(&env, &ui));
    ASSERT_TRUE(Open(*others.back()));
    folders.push_back(platform::BaseNameOf(others.back()->session_folder));
  }
  EXPECT_EQ(folders, (std::vector<std::string>{"IEUser2", "IEUser3", "IEUser4", "IEUser5",
                                               "IEUser6", "IEUser7", "IEUser8", "IEUser9"}));
  EXPECT_EQ(ReadFileBytes(mine), "mine");

  others[2].reset();  // the owner of IEUser4 ends
  ProcessState next(&env, &ui);
  ASSERT_TRUE(Open(next));
  EXPECT_EQ(platform::BaseNameOf(next.session_folder), "IEUser4");
  EXPECT_EQ(ReadFileBytes(mine), "mine");
}

// Sixteen processes claim slots at the same moment and stay alive until all have one: each gets a
// slot of its own, the eight of the pool and then the slots past it.
TEST_F(SessionTest, ConcurrentProcessesNeverShareASlot) {
#ifdef _WIN32
  GTEST_SKIP() << "the claiming processes are forked, and Windows has no fork";
#else
  constexpr int kProcesses = 16;
  int go[2], results[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(results), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      ::close(done[1]);
      char c;
      while (::read(go[0], &c, 1) > 0) {
      }  // returns 0 when the parent closes its end: all start together
      platform::Env* real = platform::Env::Default();
      struct ChildEnv : platform::EnvWrapper {
        ChildEnv(platform::Env* t, std::string r) : EnvWrapper(t), root(std::move(r)) {}
        std::string ShellFolderPath(int csidl) override {
          return root + "/shell/" + std::to_string(csidl);
        }
        std::string root;
      } child_env(real, dir.path());
      testing::ScriptedUi child_ui;
      ProcessState s(&child_env, &child_ui);
      int16_t slot = -100;
      if (Open(s))
        slot = static_cast<int16_t>(
            std::stoi(s.session_folder.substr(s.session_folder.rfind("IEUser") + 6)));
      ssize_t unused = ::write(results[1], &slot, sizeof slot);
      (void)unused;
      while (::read(done[0], &c, 1) > 0) {
      }  // the slot stays held until the parent has every answer
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(results[1]);
  ::close(done[0]);
  ::close(go[1]);
  std::map<int, int> counts;
  int16_t slot;
  for (int i = 0; i < kProcesses && ::read(results[0], &slot, sizeof slot) == sizeof slot; ++i)
    ++counts[slot];
  ::close(done[1]);
  ::close(results[0]);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);

  std::map<int, int> want;
  for (int s = 1; s <= kProcesses; ++s) want[s] = 1;
  EXPECT_EQ(counts, want);
#endif
}

}  // namespace
}  // namespace brisken::config

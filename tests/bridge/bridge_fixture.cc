/*
 * Builds a bridge inside the test process and lets the tests drive it from outside. StartBridge
 * opens the port first and then starts the thread that runs the work queue; work given to
 * OnUiThread and the object count both go through that queue, so they need StartBridge to have
 * run. Log lines land in a list under a mutex, and WaitForLog polls copies of it.
 */
#include "tests/bridge/bridge_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "bridge/bridge_settings.h"

namespace brisken::testing {

BridgeFixture::BridgeFixture() {
  // state_ is built from &windows_, so the link back from windows_ to state_ can only be made once
  // both members exist.
  windows_.RunTransfersOf(&state_);
  env_.pump_step = 0.01f;  // the transfer window's closing pause ends after a few pumps
}

BridgeFixture::~BridgeFixture() {
  queue_.Stop();
  if (ui_thread_.joinable()) ui_thread_.join();
  // Reset by hand: the log callback uses log_mutex_ and log_, which are declared after bridge_ and
  // would otherwise be destroyed before it.
  bridge_.reset();
}

void BridgeFixture::AllowOrigin(const std::string& origin) {
  ASSERT_TRUE(bridge::RememberAllowedOrigin(state_.settings.ini_path(), origin));
}

void BridgeFixture::StartBridge(bridge::OriginPrompt* prompt, bridge::ServerLimits limits) {
  bridge::BridgeOptions options;
  options.prompt = prompt;
  options.limits = limits;
  options.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    log_.push_back(line);
  };
  bridge_ = std::make_unique<bridge::Bridge>(state_, queue_, std::move(options));
  std::string error;
  ASSERT_TRUE(bridge_->Open(0, &error)) << error;
  bridge_->Start();
  ui_thread_ = std::thread([this] { queue_.Run(); });
}

void BridgeFixture::OnUiThread(const std::function<void()>& work) {
  std::promise<void> done;
  queue_.Post([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

size_t BridgeFixture::ObjectCount() {
  size_t count = 0;
  OnUiThread([&] { count = bridge_->object_count(); });
  return count;
}

std::vector<std::string> BridgeFixture::Log() {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return log_;
}

bool BridgeFixture::WaitForLog(const std::string& text) {
  return WaitUntil([&] {
    for (const std::string& line : Log())
      if (line.find(text) != std::string::npos) return true;
    return false;
  });
}

int ListenOnLoopback(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 16) != 0)
    return -1;
  // sin_port was left 0, so the kernel picked a free port at bind; getsockname reads back which
  // one.
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace brisken::testing

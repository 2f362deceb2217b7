// bench-bridge [CALLS]: the page's round trip to IO over the bridge, p50 and p99 of TheCountOf over
// CALLS calls (10,000 by default), in both hosts, whose network side runs on the UI thread's own
// loop: brisken-cli's (an asio loop) and the desktop program's (Qt's event loop, offscreen), and
// with the network side on a thread of its own (a host with no such loop), against the floor: the
// same client against a WebSocket echo server that does nothing but send each message back. The
// four take turns in twenty rounds, each after a short warm-up, so that a busy moment of the
// machine weighs on all of them alike and the p99 compares like with like; its ratio is also given
// as the median of the rounds' own ratios, which a burst of load in one round does not move. Then a
// burst to each host: CALLS calls sent without waiting while the heartbeat runs; every reply must
// come back in order.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMetaObject>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/bridge.h"
#include "bridge/bridge_settings.h"
#include "bridge/headless_windows.h"
#include "bridge/work_queue.h"
#include "desktop/agent.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

using namespace brisken;

constexpr char kOrigin[] = "https://claims.example.com";

// The floor: one connection, every message echoed, nothing else.
class EchoServer {
 public:
  EchoServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      tcp::socket socket = acceptor_.accept();
      socket.set_option(tcp::no_delay(true));
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept();
      beast::flat_buffer buffer;
      beast::error_code ec;
      for (;;) {
        ws.read(buffer, ec);
        if (ec) return;
        ws.text(true);
        ws.write(buffer.data(), ec);
        buffer.consume(buffer.size());
        if (ec) return;
      }
    });
  }
  ~EchoServer() { thread_.join(); }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

class Client {
 public:
  explicit Client(uint16_t port) : ws_(ioc_) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.next_layer().set_option(tcp::no_delay(true));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.set("Origin", kOrigin); }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
    ws_.text(true);
  }
  ~Client() {
    beast::error_code ignored;
    ws_.close(websocket::close_code::normal, ignored);
  }
  void Send(const std::string& text) { ws_.write(asio::buffer(text)); }
  std::string Receive() {
    buffer_.consume(buffer_.size());
    ws_.read(buffer_);
    return beast::buffers_to_string(buffer_.data());
  }
  // The next message that is not an event.
  std::string Reply() {
    for (;;) {
      std::string message = Receive();
      if (message.rfind("{\"event\"", 0) != 0) return message;
    }
  }

 private:
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
};

std::string CountRequest(int id, int64_t object) {
  return "{\"id\":" + std::to_string(id) + ",\"op\":\"call\",\"object\":" + std::to_string(object) +
         ",\"member\":\"TheCountOf\",\"args\":[\"Photos\"]}";
}

struct Percentiles {
  double p50, p99;
};

double Percentile(std::vector<double> micros, int percent) {
  std::sort(micros.begin(), micros.end());
  return micros[micros.size() * percent / 100];
}

// Round-trip times of one page (or the echo's client), gathered round by round.
class Trips {
 public:
  Trips(Client& client, std::function<std::string(int)> request)
      : client_(client), request_(std::move(request)) {}

  // One round of calls round trips; the first `warm_up` of them are not kept.
  void Measure(int calls, int warm_up) {
    std::vector<double>& round = rounds_.emplace_back();
    for (int i = 0; i < calls; ++i) {
      const std::string text = request_(next_id_++);
      const auto start = Clock::now();
      client_.Send(text);
      client_.Reply();
      const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (i >= warm_up) round.push_back(took);
    }
  }

  Percentiles Result() const {
    std::vector<double> all;
    for (const auto& round : rounds_) all.insert(all.end(), round.begin(), round.end());
    return {Percentile(all, 50), Percentile(all, 99)};
  }

  // The median over the rounds of this one's p99 against the other's in the same round: a burst
  // of load on the machine spoils a round or two, not the figure.
  double P99RatioTo(const Trips& floor) const {
    std::vector<double> ratios;
    for (size_t i = 0; i < rounds_.size(); ++i)
      ratios.push_back(Percentile(rounds_[i], 99) / Percentile(floor.rounds_[i], 99));
    return Percentile(ratios, 50);
  }

 private:
  Client& client_;
  std::function<std::string(int)> request_;
  int next_id_ = 1;
  std::vector<std::vector<double>> rounds_;
};

// The hand-off the bridge had before its network side ran on the UI thread's loop, and still has
// in a host that runs no asio loop on its UI thread (Brisken.exe): a network thread of its own,
// and a queue with a condition variable that every request and reply crosses.
class HandOffQueue : public bridge::UiThread {
 public:
  void Post(std::function<void()> work) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

void Fail(const std::string& error) {
  std::fprintf(stderr, "bench-bridge: %s\n", error.c_str());
  std::exit(1);
}

// A connected page with one initialised object, number 1 of its agent.
std::unique_ptr<Client> OpenPage(uint16_t port) {
  auto page = std::make_unique<Client>(port);
  page->Receive();  // Ready
  page->Send("{\"id\":0,\"op\":\"create\"}");
  page->Reply();
  page->Send("{\"id\":0,\"op\":\"call\",\"object\":1,\"member\":\"Init\"}");
  page->Reply();
  return page;
}

// The agent as brisken-cli bridge runs it (the network side on the UI thread's loop), or with the
// network on a thread of its own; a scripted UI and a test folder for its files.
class HeadlessAgent {
 public:
  explicit HeadlessAgent(std::chrono::milliseconds tick, bool network_thread = false) {
    bridge::RememberAllowedOrigin(state_.settings.ini_path(), kOrigin);
    windows_.RunTransfersOf(&state_);
    bridge::BridgeOptions options;
    options.limits.tick_interval = tick;
    bridge::UiThread& ui = network_thread ? static_cast<bridge::UiThread&>(hand_off_) : queue_;
    door_ = std::make_unique<bridge::Bridge>(state_, ui, std::move(options));
    std::string error;
    if (!door_->Open(0, &error)) Fail(error);
    door_->Start();
    ui_thread_ = std::thread([this, network_thread] {
      if (network_thread) {
        hand_off_.Run();
      } else {
        queue_.Run();
      }
    });
  }
  ~HeadlessAgent() {
    queue_.Stop();
    hand_off_.Stop();
    ui_thread_.join();
  }
  uint16_t port() const { return door_->port(); }

 private:
  brisken::testing::TempDir dir_;
  brisken::testing::FakeEnv env_{dir_.path()};
  brisken::testing::ScriptedUi ui_;
  bridge::WorkQueue queue_;
  HandOffQueue hand_off_;
  bridge::HeadlessWindows windows_{ui_, queue_};
  ProcessState state_{&env_, &windows_};
  std::unique_ptr<bridge::Bridge> door_;
  std::thread ui_thread_;
};

// The desktop program's agent in a test folder, its door open; it runs on the thread that runs
// Qt's event loop, its heartbeat is its own one-second timer.
class DesktopAgent {
 public:
  DesktopAgent() {
    bridge::RememberAllowedOrigin(agent_.state().settings.ini_path(), kOrigin);
    std::string error;
    if (!agent_.OpenBridge(0, nullptr, &error)) Fail(error);
  }
  uint16_t port() const { return agent_.bridge_port(); }

 private:
  brisken::testing::TempDir dir_;
  brisken::testing::FakeEnv env_{dir_.path()};
  desktop::Agent agent_{&env_, dir_.Sub("windows/ZamtLocal.ini")};
};

// Everything sent first, then the replies read: true when every one came back, in order.
bool BurstInOrder(uint16_t port, int calls, int* events) {
  auto page = OpenPage(port);
  for (int i = 0; i < calls; ++i) page->Send(CountRequest(1000000 + i, 1));
  bool in_order = true;
  int expected = 1000000;
  while (expected < 1000000 + calls) {
    const std::string message = page->Receive();
    if (message.rfind("{\"event\"", 0) == 0) {
      ++*events;
      continue;
    }
    in_order =
        in_order && message.find("\"id\":" + std::to_string(expected) + ",") != std::string::npos;
    ++expected;
  }
  return in_order;
}

struct Row {
  const char* what;
  Percentiles trip{};
  double p99_ratio = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (calls < 100) {
    std::fprintf(stderr, "usage: bench-bridge [CALLS >= 100]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  DesktopAgent desktop;  // lives on this thread, which runs Qt's loop while the pages call

  // The four take turns in short rounds, so that whatever else the machine does at a moment
  // weighs on each alike; each round starts with a few calls that are not counted.
  constexpr int kRounds = 20;
  const int per_round = std::max(1, calls / kRounds);
  const int warm_up = std::max(10, per_round / 20);
  Percentiles floor{};
  Row hosts[] = {{"brisken-cli bridge"}, {"brisken (desktop)"}, {"network thread (no loop)"}};
  bool in_order = true;
  int cli_events = 0, desktop_events = 0;
  std::thread pages([&] {
    {
      EchoServer echo;
      Client echo_client(echo.port());
      HeadlessAgent headless(std::chrono::milliseconds(1000));
      HeadlessAgent threaded(std::chrono::milliseconds(1000), true);
      std::unique_ptr<Client> clients[] = {OpenPage(headless.port()), OpenPage(desktop.port()),
                                           OpenPage(threaded.port())};
      const auto count = [](int i) { return CountRequest(i, 1); };
      Trips echo_trips(echo_client, count);
      std::vector<Trips> trips;
      for (auto& client : clients) trips.emplace_back(*client, count);
      for (int round = 0; round < kRounds; ++round) {
        echo_trips.Measure(per_round + warm_up, warm_up);
        for (Trips& host : trips) host.Measure(per_round + warm_up, warm_up);
      }
      floor = echo_trips.Result();
      for (size_t i = 0; i < std::size(hosts); ++i) {
        hosts[i].trip = trips[i].Result();
        hosts[i].p99_ratio = trips[i].P99RatioTo(echo_trips);
      }
    }
    // The bursts: heartbeats every millisecond in brisken-cli's, every second in the desktop's.
    {
      HeadlessAgent headless(std::chrono::milliseconds(1));
      in_order = BurstInOrder(headless.port(), calls, &cli_events);
    }
    in_order = BurstInOrder(desktop.port(), calls, &desktop_events) && in_order;
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  pages.join();

  std::printf("TheCountOf round trip over %d calls (microseconds)\n", calls);
  std::printf("  %-28s p50 %8.1f   p99 %8.1f\n", "WebSocket echo (floor)", floor.p50, floor.p99);
  for (const Row& host : hosts) {
    std::printf(
        "  %-28s p50 %8.1f   p99 %8.1f   ratio to the floor: p50 %5.2fx  p99 %5.2fx"
        "  (round by round %5.2fx)\n",
        host.what, host.trip.p50, host.trip.p99, host.trip.p50 / floor.p50,
        host.trip.p99 / floor.p99, host.p99_ratio);
  }
  std::printf(
      "bursts of %d calls, with %d heartbeats among them (brisken-cli) and %d (desktop): "
      "replies %s\n",
      calls, cli_events, desktop_events, in_order ? "in order" : "OUT OF ORDER");
  return in_order ? 0 : 1;
}

#include "server/http_server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "server/pages.h"

namespace dataup {
namespace {

constexpr size_t kMaxTextRequest = 1 << 20;
std::atomic<bool> g_stopping{false};

void SleepUnlessStopping(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_stopping && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Discard(const httplib::ContentReader& reader) {
  reader([](const char*, size_t) { return true; });
}

// What the page answers to one request, with a planned fault applied.
void Answer(const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& reader, Pages& pages, Faults& faults) {
  const std::string page = PageKey(req.path);
  if (req.path.rfind("/dataup/", 0) != 0 || !Pages::IsKnown(page)) {
    Discard(reader);
    res.status = 404;
    res.set_content(Reply::Failure("Unknown page " + req.path).body(), "text/plain");
    return;
  }
  std::optional<Fault> fault = faults.NextCall(page);
  using K = Fault::Kind;
  if (fault && fault->kind == K::kStallRead) SleepUnlessStopping(fault->stall_ms);

  std::string reply;
  bool acts = !fault || (fault->kind != K::kFail && fault->kind != K::kNoStatus &&
                         fault->kind != K::kGarbage);
  if (!acts) {
    Discard(reader);
  } else if (Pages::CarriesFile(page)) {
    std::unique_ptr<FileRequest> request = pages.StartFile(page);
    reader([&](const char* data, size_t len) {
      request->Feed(data, len);
      return true;
    });
    reply = request->Finish();
  } else {
    std::string body;
    bool too_big = false;
    reader([&](const char* data, size_t len) {
      if (body.size() + len > kMaxTextRequest) too_big = true;
      if (!too_big) body.append(data, len);
      return true;
    });
    reply = too_big ? Reply::Failure("Request too large").body() : pages.Text(page, body);
  }

  if (fault) {
    switch (fault->kind) {
      case K::kFail:
        reply = Reply::Failure(fault->message).body();
        break;
      case K::kNoStatus:
        reply = "Note:this answer carries no status\t";
        break;
      case K::kGarbage:
        reply = "<html><body>Internal Server Error</body></html>";
        break;
      case K::kStall:
        SleepUnlessStopping(fault->stall_ms);
        break;
      case K::kStallReply:
      case K::kDrop: {
        auto shared = std::make_shared<std::string>(reply);
        size_t half = std::max<size_t>(1, shared->size() / 2);
        int stall_ms = fault->kind == K::kStallReply ? fault->stall_ms : 0;
        res.set_content_provider(
            shared->size(), "text/plain",
            [shared, half, stall_ms](size_t offset, size_t, httplib::DataSink& sink) {
              if (offset < half) {
                sink.write(shared->data() + offset, half - offset);
                return true;
              }
              SleepUnlessStopping(stall_ms);
              return false;  // closes the connection with the reply cut short
            });
        return;
      }
      case K::kStallRead:
        break;
    }
  }
  res.set_content(reply, "text/plain");
}

}  // namespace

int Serve(const ServeOptions& options, Store* store, Faults* faults) {
  std::unique_ptr<httplib::Server> server;
  if (!options.tls_cert.empty()) {
    auto tls =
        std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
    if (!tls->is_valid()) {
      std::fprintf(stderr, "dataup-server: cannot load the certificate %s or key %s\n",
                   options.tls_cert.c_str(), options.tls_key.c_str());
      return 1;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  // Chunked uploads send thousands of small requests over one connection.
  server->set_keep_alive_max_count(1000000);
  server->set_keep_alive_timeout(60);
  server->set_read_timeout(60);
  server->set_write_timeout(60);
  server->set_tcp_nodelay(true);

  Pages pages(store);
  server->Post(".*", [&](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) {
    Answer(req, res, reader, pages, *faults);
  });

  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
    if (port < 0) port = 0;
  } else if (!server->bind_to_port(options.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "dataup-server: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    g_stopping = true;
    server->stop();
    // Workers may sit in a kept-alive connection for a minute; every answer already given is
    // stored, so the process need not wait for them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::_Exit(0);
  });
  stopper.detach();

  std::printf("dataup-server listening on %s://%s:%d\n",
              options.tls_cert.empty() ? "http" : "https", options.host.c_str(), port);
  std::fflush(stdout);
  bool ok = server->listen_after_bind();
  return ok || g_stopping ? 0 : 1;
}

}  // namespace dataup

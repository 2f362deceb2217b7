#include "server/http_server.h"

#include <malloc.h>
#include <microhttpd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "server/crash_points.h"
#include "server/http_guard.h"
#include "server/listener.h"
#include "server/pages.h"
#include "server/resumer.h"
#include "server/static_files.h"

namespace dataup {
namespace {

using K = Fault::Kind;

// The text pages' bodies are a few hundred bytes; anything longer is refused, not held.
constexpr size_t kMaxTextRequest = 64 * 1024;
// Request line, headers and read buffer of one connection.
constexpr size_t kConnectionMemory = 64 * 1024;

struct Context {
  Pages* pages;
  Faults* faults;
  Resumer* resumer;
  std::string static_dir;
  int max_connections;
  ConnectionGuard* guard;
  bool tls;
  std::atomic<int> open_connections{0};
};

// One request to a /dataup/ page, from its headers to its answer.
struct Exchange {
  std::string url, page;
  bool known = false;
  std::optional<Fault> fault;
  std::unique_ptr<FileRequest> file;
  std::string text;
  bool too_big = false;
  bool decided = false;
  unsigned status = MHD_HTTP_OK;
  std::string reply;
};

// False when a planned fault answers in place of the page.
bool Acts(const std::optional<Fault>& f) {
  return !f || (f->kind != K::kFail && f->kind != K::kNoStatus && f->kind != K::kGarbage);
}

MHD_Result QueueText(MHD_Connection* c, unsigned status, const std::string& body) {
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
  MHD_Result ok = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return ok;
}

// A reply of which only the first half is sent before the connection closes: at once (drop) or
// after a wait (stall-reply).
struct CutReply {
  std::string body;
  size_t half;
  int stall_ms;
  bool waited;
  MHD_Connection* c;
  Resumer* resumer;
};

ssize_t ReadCutReply(void* cls, uint64_t pos, char* buf, size_t max) {
  auto* cut = static_cast<CutReply*>(cls);
  if (pos < cut->half) {
    size_t n = std::min<size_t>(max, cut->half - pos);
    std::memcpy(buf, cut->body.data() + pos, n);
    return static_cast<ssize_t>(n);
  }
  if (cut->stall_ms > 0 && !cut->waited) {
    cut->waited = true;
    MHD_suspend_connection(cut->c);
    cut->resumer->ResumeAfter(cut->c, cut->stall_ms);
    return 0;
  }
  return MHD_CONTENT_READER_END_WITH_ERROR;
}

// A request the server will not read: answered, and the connection closed after the answer.
MHD_Result QueueRefusal(MHD_Connection* c, const Refusal& refusal) {
  std::string body = Reply::Failure(refusal.message).body();
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result ok = MHD_queue_response(c, refusal.status, r);
  MHD_destroy_response(r);
  return ok;
}

MHD_Result QueueAnswer(MHD_Connection* c, Exchange* ex, Context* ctx) {
  if (!ex->fault || (ex->fault->kind != K::kStallReply && ex->fault->kind != K::kDrop)) {
    return QueueText(c, ex->status, ex->reply);
  }
  auto* cut = new CutReply{ex->reply,
                           std::max<size_t>(1, ex->reply.size() / 2),
                           ex->fault->kind == K::kStallReply ? ex->fault->stall_ms : 0,
                           false,
                           c,
                           ctx->resumer};
  MHD_Response* r =
      MHD_create_response_from_callback(cut->body.size(), 4096, &ReadCutReply, cut,
                                        [](void* p) { delete static_cast<CutReply*>(p); });
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
  MHD_Result ok = MHD_queue_response(c, ex->status, r);
  MHD_destroy_response(r);
  return ok;
}

// The answer to a request whose body has arrived whole, with a planned fault applied.
void Decide(Exchange* ex, Context* ctx) {
  if (!ex->known) {
    ex->status = MHD_HTTP_NOT_FOUND;
    ex->reply = Reply::Failure("Unknown page " + ex->url).body();
    return;
  }
  ArmCrash(ex->fault && ex->fault->kind == K::kCrash ? ex->fault->message : "");
  CrashPoint("received");
  if (!Acts(ex->fault)) {
  } else if (ex->file) {
    ex->reply = ex->file->Finish();
  } else {
    ex->reply = ex->too_big ? Reply::Failure("Request too large").body()
                            : ctx->pages->Text(ex->page, ex->text);
  }
  CrashPoint("recorded");
  ArmCrash("");
  if (!ex->fault) return;
  switch (ex->fault->kind) {
    case K::kFail:
      ex->reply = Reply::Failure(ex->fault->message).body();
      break;
    case K::kNoStatus:
      ex->reply = "Note:this answer carries no status\t";
      break;
    case K::kGarbage:
      ex->reply = "<html><body>Internal Server Error</body></html>";
      break;
    default:
      break;
  }
}

// What GET / answers when no folder is served: the pages, and where they are described.
std::string PageIndex() {
  std::string text = "dataup-server: these pages answer POST requests\n";
  for (const Pages::Page& p : Pages::All()) text += std::string("  /dataup/") + p.name + "\n";
  return text + "Their requests and answers are described in docs/protocol.md.\n";
}

MHD_Result ServeStatic(MHD_Connection* c, const char* method, const std::string& url,
                       const Context* ctx) {
  if (ctx->static_dir.empty()) {
    if (url == "/" && std::strcmp(method, MHD_HTTP_METHOD_GET) == 0) {
      return QueueText(c, MHD_HTTP_OK, PageIndex());
    }
    return QueueText(c, MHD_HTTP_NOT_FOUND,
                     Reply::Failure("Unknown page " + url + "; see docs/protocol.md").body());
  }
  if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
      std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
    return QueueText(c, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET is served here\n");
  }
  long long size = 0;
  std::string type;
  int fd = OpenStaticFile(ctx->static_dir, url, &size, &type);
  if (fd < 0) return QueueText(c, MHD_HTTP_NOT_FOUND, "Not found\n");
  MHD_Response* r = MHD_create_response_from_fd(static_cast<uint64_t>(size), fd);
  if (r == nullptr) {
    ::close(fd);
    return MHD_NO;
  }
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
  MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return ok;
}

void Suspend(MHD_Connection* c, Context* ctx, int ms) {
  MHD_suspend_connection(c);
  ctx->resumer->ResumeAfter(c, ms);
}

// Called once when the headers are in, once per piece of body, and once the body is whole.
MHD_Result Handle(void* cls, MHD_Connection* c, const char* url, const char* method,
                  const char* version, const char* upload, size_t* upload_size, void** req_cls) {
  auto* ctx = static_cast<Context*>(cls);
  auto* ex = static_cast<Exchange*>(*req_cls);
  if (ex == nullptr) {
    std::string path = url;
    ctx->guard->HeadersIn(c);
    if (auto refusal = CheckFraming(c, version, path)) return QueueRefusal(c, *refusal);
    if (!IsPagePath(path)) {
      return ServeStatic(c, method, path, ctx);
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0) {
      return QueueText(c, MHD_HTTP_METHOD_NOT_ALLOWED,
                       Reply::Failure("The pages answer POST only").body());
    }
    ex = new Exchange;
    *req_cls = ex;
    ex->url = path;
    ex->page = PageKey(path);
    ex->known = Pages::IsKnown(ex->page);
    if (ex->known) {
      ex->fault = ctx->faults->NextCall(ex->page);
      if (Acts(ex->fault) && Pages::CarriesFile(ex->page)) {
        ex->file = ctx->pages->StartFile(ex->page);
      }
      if (ex->fault) ctx->guard->Exempt(c);
      if (ex->fault && ex->fault->kind == K::kStallRead) Suspend(c, ctx, ex->fault->stall_ms);
    }
    return MHD_YES;
  }
  if (*upload_size > 0) {
    ctx->guard->BodyIn(c, *upload_size);
    if (ex->file) {
      ex->file->Feed(upload, *upload_size);
    } else if (ex->known && Acts(ex->fault) && !ex->too_big) {
      if (ex->text.size() + *upload_size > kMaxTextRequest) {
        ex->too_big = true;
        std::string().swap(ex->text);
      } else {
        ex->text.append(upload, *upload_size);
      }
    }
    *upload_size = 0;
    return MHD_YES;
  }
  if (!ex->decided) {
    ex->decided = true;
    Decide(ex, ctx);
    if (ex->fault && ex->fault->kind == K::kStall) {
      Suspend(c, ctx, ex->fault->stall_ms);
      return MHD_YES;
    }
  }
  return QueueAnswer(c, ex, ctx);
}

// Ends a request; one whose body never arrived whole was never decided, and its exchange takes
// what it had started (a partial file) with it.
void Completed(void* cls, MHD_Connection* c, void** req_cls, MHD_RequestTerminationCode) {
  static_cast<Context*>(cls)->guard->Answered(c);
  delete static_cast<Exchange*>(*req_cls);
  *req_cls = nullptr;
}

// Connections over the cap are closed as soon as they are accepted: the client learns at once,
// instead of waiting unaccepted in the listen queue until its own time-out.
MHD_Result Admit(void* cls, const sockaddr* addr, socklen_t) {
  auto* ctx = static_cast<Context*>(cls);
  return ctx->open_connections.load() < ctx->max_connections && ctx->guard->Admit(addr) ? MHD_YES
                                                                                        : MHD_NO;
}

void CountConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
  auto* ctx = static_cast<Context*>(cls);
  bool started = code == MHD_CONNECTION_NOTIFY_STARTED;
  ctx->open_connections += started ? 1 : -1;
  if (started && !ctx->tls) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (fd != nullptr) RefuseTls(fd->connect_fd);
  }
  if (started) {
    ctx->guard->Started(c);
  } else {
    ctx->guard->Closed(c);
  }
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  *bytes = out.str();
  return in.good() || in.eof();
}

// Every connection takes a descriptor; the default soft limit of 1024 would cap them early.
void RaiseFileLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

// A request's body is held in a buffer of up to 64 KB, freed with its answer. Unless told to keep
// some free memory, the allocator gives those pages back to the system after a request and takes
// them again, a page fault each, for the next.
void KeepFreedMemory() { mallopt(M_TRIM_THRESHOLD, 16 << 20); }

}  // namespace

int Serve(const ServeOptions& options, Store* store, Faults* faults) {
  bool tls = !options.tls_cert.empty();
  std::string cert, key;
  if (tls && (!ReadWhole(options.tls_cert, &cert) || !ReadWhole(options.tls_key, &key) ||
              cert.empty() || key.empty())) {
    std::fprintf(stderr, "dataup-server: cannot read the certificate %s or key %s\n",
                 options.tls_cert.c_str(), options.tls_key.c_str());
    return 1;
  }
  RaiseFileLimit();
  KeepFreedMemory();
  Listener listener;
  std::string error;
  if (!OpenListener(options.host, options.port, &listener, &error)) {
    std::fprintf(stderr, "dataup-server: %s\n", error.c_str());
    return 1;
  }

  // SIGINT and SIGTERM are taken by sigwait below; every thread started from here on inherits
  // the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Pages pages(store);
  Resumer resumer;
  ConnectionGuard guard({std::chrono::seconds(options.header_timeout_s), options.min_body_rate,
                         std::min(options.max_per_address, options.max_connections)});
  Context ctx{&pages, faults, &resumer, options.static_dir, options.max_connections, &guard, tls};
  std::vector<MHD_OptionItem> items = {
      {MHD_OPTION_LISTEN_SOCKET, listener.fd, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, options.threads, nullptr},
      // The library shares its own limit out between the event loops and, at it, stops
      // accepting; Admit() keeps the real cap, well below.
      {MHD_OPTION_CONNECTION_LIMIT, 2 * options.max_connections + 64, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, options.idle_timeout_s, nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemory), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), &ctx},
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&NoteTarget), nullptr},
      {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&DecodeUrl), nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&CountConnection), &ctx},
  };
  if (tls) {
    items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, key.data()});
    items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, cert.data()});
  }
  items.push_back({MHD_OPTION_END, 0, nullptr});
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  if (tls) flags |= MHD_USE_TLS;
  MHD_Daemon* daemon = MHD_start_daemon(flags, 0, &Admit, &ctx, &Handle, &ctx, MHD_OPTION_ARRAY,
                                        items.data(), MHD_OPTION_END);
  if (daemon == nullptr) {
    std::fprintf(stderr, "dataup-server: cannot start serving on %s:%d%s\n", listener.host.c_str(),
                 listener.port, tls ? " (is the certificate or key unusable?)" : "");
    return 1;
  }
  std::printf("dataup-server listening on %s://%s:%d\n", tls ? "https" : "http",
              listener.host.c_str(), listener.port);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&signals, &sig);
  // Every answer given is stored; requests still arriving are dropped whole.
  resumer.Stop();
  MHD_stop_daemon(daemon);
  return 0;
}

}  // namespace dataup

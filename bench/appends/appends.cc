// bench-appends: requests per second for 32 KB appends to the reference server on loopback, from
// 1 and from 8 concurrent clients on kept-alive connections, against a minimal sink measured in
// the same run: an HTTP server on the same library and threads that reads each body and answers
// SUCCESS without storing anything. Then it times, in the same data folder, the pieces each
// append pays for, to show where the time goes.
//
//   bench-appends [--appends N] [--rounds R]   (appends per client, default 300; rounds, default
//   15)
#include <fcntl.h>
#include <microhttpd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/range_sum.h"
#include "server/sha256.h"
#include "tests/support/dataup_server.h"
#include "tests/support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;
using brisken::testing::DataupServer;
using brisken::testing::RawConnection;

constexpr size_t kChunk = 32768;

std::string Field(const std::string& reply, const std::string& key) {
  size_t at = reply.find(key + ":");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  return reply.substr(at, reply.find('\t', at) - at);
}

// The sink: reads the body, answers SUCCESS.
MHD_Result Sink(void*, MHD_Connection* c, const char*, const char*, const char*, const char*,
                size_t* upload_size, void** req_cls) {
  static int marker;
  if (*req_cls == nullptr) {
    *req_cls = &marker;
    return MHD_YES;
  }
  if (*upload_size > 0) {
    *upload_size = 0;
    return MHD_YES;
  }
  static const char kReply[] = "Status:SUCCESS\t";
  MHD_Response* r =
      MHD_create_response_from_buffer(sizeof kReply - 1, (void*)kReply, MHD_RESPMEM_PERSISTENT);
  MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return ok;
}

// Runs clients threads, each doing appends_each appends; returns requests per second, or -1
// when any request failed.
double Measure(int port, int clients, int appends_each, bool real_server) {
  const std::string chunk(kChunk, 'x');
  std::vector<std::thread> threads;
  std::vector<bool> ok(clients, true);
  auto start = Clock::now();
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      RawConnection conn(port);
      int status = 0;
      std::string reply, txn, loc;
      if (real_server) {
        conn.SendPost("/dataup/BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t");
        conn.ReadReply(&status, &reply);
        txn = Field(reply, "TransactionGUID");
        conn.SendPost("/dataup/WriteFile.asp",
                      "FileName:b\tTransactionGUID:" + txn + "\tFileSize:1\tFile:x\x04");
        conn.ReadReply(&status, &reply);
        loc = Field(reply, "Location");
      }
      for (int i = 0; i < appends_each && ok[t]; ++i) {
        std::string body = "sLocation:" + loc + "\tTransactionGUID:" + txn +
                           "\tCurrSize:" + std::to_string(1 + i * kChunk) +
                           "\tBlobSize:32768\tBlob:" + chunk + "\x04";
        ok[t] = conn.SendPost("/dataup/AppendToFile.asp", body) &&
                conn.ReadReply(&status, &reply) && Field(reply, "Status") == "SUCCESS";
      }
    });
  }
  for (auto& th : threads) th.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (bool b : ok) {
    if (!b) return -1;
  }
  return clients * appends_each / seconds;
}

// Microseconds per call of fn, over n calls.
double PerCall(int n, const std::function<void(int)>& fn) {
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) fn(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  int appends = 300;
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--appends") == 0 && i + 1 < argc) {
      appends = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench-appends [--appends N] [--rounds R]\n");
      return 2;
    }
  }
  DataupServer server;
  if (!server.running()) {
    std::fprintf(stderr, "bench-appends: the server did not start\n");
    return 1;
  }
  MHD_Daemon* sink =
      MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &Sink,
                       nullptr, MHD_OPTION_THREAD_POOL_SIZE, 4u, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                       static_cast<size_t>(64 * 1024), MHD_OPTION_END);
  if (sink == nullptr) return 1;
  int sink_port = MHD_get_daemon_info(sink, MHD_DAEMON_INFO_BIND_PORT)->port;

  // Server and sink take turns, round by round, so that a busy machine weighs on both alike; the
  // ratio is the median of the rounds' own ratios, so that a burst of load spoils a round only.
  std::printf("32 KB appends, %d per client, kept-alive connections on loopback, median of %d\n",
              appends, rounds);
  std::printf("%-8s %14s %14s %8s\n", "clients", "server req/s", "sink req/s", "ratio");
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (int clients : {1, 8}) {
    std::vector<double> real, bare, ratio;
    for (int round = 0; round < rounds; ++round) {
      real.push_back(Measure(server.port(), clients, appends, true));
      bare.push_back(Measure(sink_port, clients, appends, false));
      if (real.back() < 0 || bare.back() < 0) {
        std::fprintf(stderr, "bench-appends: a request failed\n");
        return 1;
      }
      ratio.push_back(real.back() / bare.back());
    }
    std::printf("%-8d %14.0f %14.0f %8.2f\n", clients, median(real), median(bare), median(ratio));
  }
  MHD_stop_daemon(sink);

  // The pieces of one append, measured on the server's own disk.
  const std::string chunk(kChunk, 'y');
  std::string path = server.data_dir() + "/bench.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  double write_us = PerCall(200, [&](int i) {
    if (::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(i) * kChunk) < 0) std::abort();
  });
  double sync_us =
      PerCall(200,
              [&](int i) {
                if (::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(i) * kChunk) < 0)
                  std::abort();
                ::fdatasync(fd);
              }) -
      write_us;
  ::close(fd);
  double sum_us = PerCall(200, [&](int) {
    dataup::RangeSum sum;
    sum.Update(chunk.data(), chunk.size());
    sum.Hex();
  });
  double sha_us = PerCall(200, [&](int) {
    dataup::Sha256 sha;
    sha.Update(chunk.data(), chunk.size());
    sha.Hex();
  });
  sqlite3* db = nullptr;
  sqlite3_open((server.data_dir() + "/bench.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE f (loc TEXT PRIMARY KEY, size INTEGER);"
               "CREATE TABLE c (loc TEXT, off INTEGER, size INTEGER, sha TEXT,"
               " PRIMARY KEY (loc, off)); INSERT INTO f VALUES ('L', 0);",
               nullptr, nullptr, nullptr);
  double db_us = PerCall(200, [&](int i) {
    std::string sql =
        "BEGIN; UPDATE f SET size = size + 32768 WHERE loc = 'L'; INSERT INTO c "
        "VALUES ('L', " +
        std::to_string(i) + ", 32768, 'h'); COMMIT;";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  });
  sqlite3_close(db);
  std::printf(
      "per append: write %.0f us, fdatasync %.0f us, XXH3-128 %.1f us (SHA-256 %.0f us), "
      "record (SQLite commit) %.0f us\n",
      write_us, sync_us, sum_us, sha_us, db_us);
  return 0;
}

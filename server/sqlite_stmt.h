// Prepared SQLite statements for the store, bound and read in the store's byte-string terms.
#pragma once

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace dataup {

// Statements prepared once per connection and kept, keyed by their text: a chunked upload runs
// the same few statements thousands of times.
// The store's connections are used from several threads at once, each under its own lock; the
// cache itself has one of its own.
inline std::map<std::pair<sqlite3*, std::string>, sqlite3_stmt*>& StatementCache() {
  static std::map<std::pair<sqlite3*, std::string>, sqlite3_stmt*> cache;
  return cache;
}
inline std::mutex& StatementCacheMutex() {
  static std::mutex mu;
  return mu;
}

// Finalizes the statements kept for db, before it is closed.
inline void ForgetStatements(sqlite3* db) {
  std::lock_guard<std::mutex> lock(StatementCacheMutex());
  auto& cache = StatementCache();
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->first.first == db) {
      sqlite3_finalize(it->second);
      it = cache.erase(it);
    } else {
      ++it;
    }
  }
}

// One use of a statement; the caller holds the store's lock. Nested uses of one text (the dump)
// get a statement of their own.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql, bool cached = true) : cached_(cached) {
    if (cached_) {
      std::lock_guard<std::mutex> lock(StatementCacheMutex());
      sqlite3_stmt*& slot = StatementCache()[{db, sql}];
      if (slot == nullptr) sqlite3_prepare_v2(db, sql, -1, &slot, nullptr);
      s_ = slot;
    } else {
      sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
    }
  }
  ~Stmt() {
    if (!cached_) {
      sqlite3_finalize(s_);
    } else if (s_ != nullptr) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Stmt& Bind(int i, const std::string& v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindText(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, long long v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  bool ok() const { return s_ != nullptr; }
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  std::string Text(int col) {
    const void* p = sqlite3_column_blob(s_, col);
    int n = sqlite3_column_bytes(s_, col);
    return p ? std::string(static_cast<const char*>(p), n) : std::string();
  }
  long long Int(int col) { return sqlite3_column_int64(s_, col); }

 private:
  bool cached_;
  sqlite3_stmt* s_ = nullptr;
};

// A database locked by another program is "busy": the client may try again.
inline std::string DbError(sqlite3* db) {
  int code = sqlite3_errcode(db) & 0xff;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    return "busy: the store is locked by another program, try again";
  }
  return std::string("Database error: ") + sqlite3_errmsg(db);
}

}  // namespace dataup

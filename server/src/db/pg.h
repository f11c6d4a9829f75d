// libpq access: a fixed-size connection pool, RAII results and parameterised execution.
// Every value reaches PostgreSQL as a bound parameter; SQL text is built only from
// identifiers checked against the live schema (see schema.h).
#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pennix::db {

// A failed statement, with PostgreSQL's SQLSTATE and texts.
struct PgError : std::runtime_error {
  std::string sqlstate, detail, hint;
  PgError(std::string message, std::string sqlstate_, std::string detail_, std::string hint_)
      : std::runtime_error(std::move(message)),
        sqlstate(std::move(sqlstate_)),
        detail(std::move(detail_)),
        hint(std::move(hint_)) {}
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters: nullopt is SQL NULL.
using Params = std::vector<std::optional<std::string>>;

class Connection {
 public:
  explicit Connection(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement with bound parameters; throws PgError on failure.
  Result exec(const std::string& sql, const Params& params = {});
  // Runs a script of several statements without parameters (migrations).
  void exec_script(const std::string& sql);
  bool ok() const;
  void reset();
  // Waits up to `timeout_ms` for a notification on a channel this connection LISTENs to;
  // true when at least one arrived (all pending ones are consumed).
  bool wait_for_notification(int timeout_ms);

 private:
  PGconn* conn_ = nullptr;
};

class Pool {
 public:
  Pool(std::string conninfo, std::size_t size);

  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> conn_;
  };

  Lease acquire();
  const std::string& conninfo() const { return conninfo_; }

 private:
  void release(std::unique_ptr<Connection> conn);
  std::string conninfo_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// Runs `fn(conn)` inside BEGIN/COMMIT, rolling back when it throws.
template <typename Fn>
auto in_transaction(Connection& conn, Fn&& fn) {
  conn.exec("BEGIN");
  try {
    if constexpr (std::is_void_v<decltype(fn(conn))>) {
      fn(conn);
      conn.exec("COMMIT");
    } else {
      auto result = fn(conn);
      conn.exec("COMMIT");
      return result;
    }
  } catch (...) {
    try {
      conn.exec("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

inline std::string value(const Result& r, int row, int col) {
  return PQgetisnull(r.get(), row, col) ? std::string()
                                        : std::string(PQgetvalue(r.get(), row, col));
}
inline bool is_null(const Result& r, int row, int col) {
  return PQgetisnull(r.get(), row, col);
}
inline int rows(const Result& r) {
  return PQntuples(r.get());
}

// "ident" with embedded quotes doubled; only ever used on names already checked.
std::string quote_ident(const std::string& name);

}  // namespace pennix::db

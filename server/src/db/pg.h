// libpq access: a bounded connection pool, RAII results and parameterised execution.
// Every value reaches PostgreSQL as a bound parameter; SQL text is built only from
// identifiers checked against the live schema (see schema.h). Connections that the server
// dropped (a restart, a fail-over) are opened again on their next use.
#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <functional>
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

// Whether the error means the database is unreachable or going away (connection lost, server
// shutting down or starting, no connection free): the request may succeed if sent again.
bool unavailable(const PgError& e);

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters: nullopt is SQL NULL.
using Params = std::vector<std::optional<std::string>>;

// How a connection is opened and set up.
struct ConnectOptions {
  int connect_timeout_s = 10;     // an unreachable server fails the attempt after this long
  int statement_timeout_ms = 0;   // 0: no limit
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo, ConnectOptions options = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement with bound parameters; throws PgError on failure.
  Result exec(const std::string& sql, const Params& params = {});
  // Like exec, with the parameters flagged in `binary` sent as raw bytes (bytea) and, when
  // `binary_result`, every column returned in binary form (read bytes with value_bytes).
  Result exec_binary(const std::string& sql, const Params& params, const std::vector<bool>& binary,
                     bool binary_result);
  // Runs one statement and hands its rows to `on_rows` as PostgreSQL sends them, one result of
  // one row at a time, so they can be used while the rest are still being produced. Once
  // `on_rows` returns false it is not called again and the remaining rows are read and dropped.
  // Throws PgError on failure like exec, also when some rows were already handed over.
  void exec_rows(const std::string& sql, const Params& params,
                 const std::function<bool(const PGresult*)>& on_rows);
  // Runs COPY (…) TO STDOUT, a statement without parameters, and hands each row to `on_row` as
  // it arrives, in COPY's text form with its line end. Once `on_row` returns false it is not
  // called again and the remaining rows are read and dropped. Throws PgError like exec_rows.
  void copy_rows(const std::string& sql,
                 const std::function<bool(const char* line, std::size_t size)>& on_row);
  // Runs a script of several statements without parameters (migrations).
  void exec_script(const std::string& sql);
  bool ok() const;
  // Reconnects; throws PgError (08006) when the server cannot be reached.
  void reset();
  // For an idle connection: false when the server has closed it or sent something unasked
  // (a shutdown notice), which is read without waiting.
  bool idle_and_sound();
  // Rolls back a transaction a failed request left open; false when the connection is gone.
  bool settle();
  // Waits up to `timeout_ms` for a notification on a channel this connection LISTENs to;
  // true when at least one arrived (all pending ones are consumed).
  bool wait_for_notification(int timeout_ms);

 private:
  void open();
  void set_up();
  [[noreturn]] void fail(const PGresult* r);

  std::string conninfo_;
  ConnectOptions options_;
  PGconn* conn_ = nullptr;
};

class Pool {
 public:
  // Opens `size` connections now; at most that many exist at any time.
  Pool(std::string conninfo, std::size_t size, ConnectOptions options = {});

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

  // Waits for a free connection (up to `kAcquireWaitSeconds`), reconnecting it when the server
  // dropped it; throws PgError when none is free in time (53300) or the server cannot be
  // reached (08006).
  Lease acquire();
  static constexpr int kAcquireWaitSeconds = 15;
  const std::string& conninfo() const { return conninfo_; }

 private:
  void release(std::unique_ptr<Connection> conn);
  std::string conninfo_;
  ConnectOptions options_;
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
inline std::string value_bytes(const Result& r, int row, int col) {
  return std::string(PQgetvalue(r.get(), row, col),
                     static_cast<std::size_t>(PQgetlength(r.get(), row, col)));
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

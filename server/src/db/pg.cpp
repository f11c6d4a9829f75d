#include "db/pg.h"

#include <poll.h>

#include <chrono>

namespace pennix::db {

namespace {
std::string field(const PGresult* r, int code) {
  const char* v = PQresultErrorField(r, code);
  return v ? v : "";
}
}  // namespace

bool unavailable(const PgError& e) {
  const std::string& s = e.sqlstate;
  // 08: connection exceptions; 57P01-57P03: shutdown, crash, starting up; 53300: no free
  // connection (ours or the server's).
  return s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03" || s == "53300";
}

Connection::Connection(const std::string& conninfo, ConnectOptions options)
    : conninfo_(conninfo), options_(options) {
  open();
}

void Connection::open() {
  // The caller's connection string is expanded after the timeout, so it may set its own.
  const std::string timeout = std::to_string(options_.connect_timeout_s);
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), conninfo_.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw PgError("database connection failed: " + msg, "08006", "", "");
  }
  set_up();
}

void Connection::set_up() {
  // A server that shuts down says so on every connection; the failure reaches the request that
  // uses it next, so the notice need not reach the console too.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // Timestamps leave the database as ISO texts in UTC, whatever the server's own zone.
  exec("SET TimeZone = 'UTC'");
  exec("SET DateStyle = 'ISO, YMD'");
  // Notices ("already exists, skipping" on every start) are not worth the console.
  exec("SET client_min_messages = warning");
  if (options_.statement_timeout_ms > 0)
    exec("SET statement_timeout = " + std::to_string(options_.statement_timeout_ms));
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

bool Connection::ok() const {
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void Connection::reset() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  open();
}

bool Connection::idle_and_sound() {
  if (!ok()) return false;
  pollfd p{PQsocket(conn_), POLLIN, 0};
  if (p.fd < 0) return false;
  // Nothing is owed to an idle connection: what arrived is a shutdown notice, the end of the
  // stream, or something else unasked; the connection is opened again rather than trusted
  // (the notice comes before the end of the stream, so reading it would still look sound).
  return ::poll(&p, 1, 0) == 0;
}

bool Connection::settle() {
  if (!ok()) return false;
  if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return true;
  try {
    exec("ROLLBACK");
  } catch (const PgError&) {
    return false;
  }
  return ok() && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

void Connection::fail(const PGresult* r) {
  if (!r) throw PgError(PQerrorMessage(conn_), "08006", "", "");
  std::string state = field(r, PG_DIAG_SQLSTATE);
  std::string message = field(r, PG_DIAG_MESSAGE_PRIMARY);
  // A connection the server closed under the statement reports no SQLSTATE of its own.
  if (state.empty() && PQstatus(conn_) != CONNECTION_OK) state = "08006";
  if (message.empty()) message = PQerrorMessage(conn_);
  throw PgError(message, state, field(r, PG_DIAG_MESSAGE_DETAIL),
                field(r, PG_DIAG_MESSAGE_HINT));
}

Result Connection::exec(const std::string& sql, const Params& params) {
  if (!conn_) throw PgError("database connection lost", "08003", "", "");
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                        nullptr, nullptr, 0));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
  return r;
}

Result Connection::exec_binary(const std::string& sql, const Params& params,
                               const std::vector<bool>& binary, bool binary_result) {
  if (!conn_) throw PgError("database connection lost", "08003", "", "");
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const bool raw = i < binary.size() && binary[i];
    values.push_back(params[i] ? params[i]->data() : nullptr);
    lengths.push_back(params[i] ? static_cast<int>(params[i]->size()) : 0);
    formats.push_back(raw ? 1 : 0);
  }
  Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                        lengths.data(), formats.data(), binary_result ? 1 : 0));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
  return r;
}

void Connection::exec_rows(const std::string& sql, const Params& params,
                           const std::function<bool(const PGresult*)>& on_rows) {
  if (!conn_) throw PgError("database connection lost", "08003", "", "");
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                         values.data(), nullptr, nullptr, 0))
    fail(nullptr);
  // When refused, the rows arrive in one result, which is handed over the same way.
  PQsetSingleRowMode(conn_);
  // Every result is read, whatever happens, so the connection is ready for the next statement.
  auto drain = [&] {
    while (PGresult* r = PQgetResult(conn_)) PQclear(r);
  };
  bool wanted = true;
  Result failed;
  while (true) {
    Result r(PQgetResult(conn_));
    if (!r) break;
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
      if (!wanted) continue;
      try {
        wanted = on_rows(r.get());
      } catch (...) {
        drain();
        throw;
      }
    } else if (status != PGRES_COMMAND_OK && !failed) {
      failed = std::move(r);
    }
  }
  if (failed) fail(failed.get());
}

void Connection::copy_rows(const std::string& sql,
                           const std::function<bool(const char*, std::size_t)>& on_row) {
  if (!conn_) throw PgError("database connection lost", "08003", "", "");
  {
    Result r(PQexec(conn_, sql.c_str()));
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_OUT) {
      if (r && PQresultStatus(r.get()) != PGRES_FATAL_ERROR) {
        // Not a COPY at all: read what else it sent and refuse it.
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        throw PgError("not a COPY TO STDOUT statement", "XX000", "", "");
      }
      fail(r.get());
    }
  }
  bool wanted = true;
  char* line = nullptr;
  int n;
  // Every row and the final result are read, whatever happens, so the connection is ready for
  // the next statement.
  auto drain = [&] {
    while ((n = PQgetCopyData(conn_, &line, 0)) > 0) PQfreemem(line);
    while (PGresult* r = PQgetResult(conn_)) PQclear(r);
  };
  while ((n = PQgetCopyData(conn_, &line, 0)) > 0) {
    std::unique_ptr<char, decltype(&PQfreemem)> owned(line, PQfreemem);
    if (!wanted) continue;
    try {
      wanted = on_row(line, static_cast<std::size_t>(n));
    } catch (...) {
      owned.reset();
      drain();
      throw;
    }
  }
  Result failed;
  while (true) {
    Result r(PQgetResult(conn_));
    if (!r) break;
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && !failed) failed = std::move(r);
  }
  if (failed) fail(failed.get());
  if (n == -2) fail(nullptr);
}

void Connection::exec_script(const std::string& sql) {
  if (!conn_) throw PgError("database connection lost", "08003", "", "");
  Result r(PQexec(conn_, sql.c_str()));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
}

bool Connection::wait_for_notification(int timeout_ms) {
  auto drain = [&] {
    bool any = false;
    while (PGnotify* n = PQnotifies(conn_)) {
      any = true;
      PQfreemem(n);
    }
    return any;
  };
  if (!ok()) return false;
  PQconsumeInput(conn_);
  if (drain()) return true;
  pollfd p{PQsocket(conn_), POLLIN, 0};
  if (p.fd < 0 || ::poll(&p, 1, timeout_ms) <= 0) return false;
  PQconsumeInput(conn_);
  return drain();
}

Pool::Pool(std::string conninfo, std::size_t size, ConnectOptions options)
    : conninfo_(std::move(conninfo)), options_(options) {
  for (std::size_t i = 0; i < size; ++i)
    idle_.push_back(std::make_unique<Connection>(conninfo_, options_));
}

Pool::Lease Pool::acquire() {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, std::chrono::seconds(kAcquireWaitSeconds),
                    [&] { return !idle_.empty(); }))
    throw PgError("no database connection became free in time", "53300", "", "");
  auto conn = std::move(idle_.back());
  idle_.pop_back();
  lock.unlock();
  // From here the connection goes back to the pool however this ends.
  Lease lease(this, std::move(conn));
  if (!lease->idle_and_sound()) lease->reset();
  return lease;
}

void Pool::release(std::unique_ptr<Connection> conn) {
  // A request that failed inside a transaction may leave it open; the next one must not
  // inherit it. A connection that is gone is opened again by the next acquire.
  conn->settle();
  {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(conn));
  }
  cv_.notify_one();
}

Pool::Lease::~Lease() {
  if (conn_) pool_->release(std::move(conn_));
}

std::string quote_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += "\"\"";
    else
      out.push_back(c);
  }
  out += "\"";
  return out;
}

}  // namespace pennix::db

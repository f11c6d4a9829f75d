#include "db/pg.h"

#include <poll.h>

namespace pennix::db {

namespace {
std::string field(const PGresult* r, int code) {
  const char* v = PQresultErrorField(r, code);
  return v ? v : "";
}
}  // namespace

Connection::Connection(const std::string& conninfo) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw PgError("database connection failed: " + msg, "08006", "", "");
  }
  // Timestamps leave the database as ISO texts in UTC, whatever the server's own zone.
  exec("SET TimeZone = 'UTC'");
  exec("SET DateStyle = 'ISO, YMD'");
  // Notices ("already exists, skipping" on every start) are not worth the console.
  exec("SET client_min_messages = warning");
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

bool Connection::ok() const {
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}
void Connection::reset() {
  PQreset(conn_);
  if (ok()) {
    exec("SET TimeZone = 'UTC'");
    exec("SET DateStyle = 'ISO, YMD'");
  }
}

Result Connection::exec(const std::string& sql, const Params& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                        nullptr, nullptr, 0));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (!r) throw PgError(PQerrorMessage(conn_), "08006", "", "");
    throw PgError(field(r.get(), PG_DIAG_MESSAGE_PRIMARY), field(r.get(), PG_DIAG_SQLSTATE),
                  field(r.get(), PG_DIAG_MESSAGE_DETAIL), field(r.get(), PG_DIAG_MESSAGE_HINT));
  }
  return r;
}

void Connection::exec_script(const std::string& sql) {
  Result r(PQexec(conn_, sql.c_str()));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (!r) throw PgError(PQerrorMessage(conn_), "08006", "", "");
    throw PgError(field(r.get(), PG_DIAG_MESSAGE_PRIMARY), field(r.get(), PG_DIAG_SQLSTATE),
                  field(r.get(), PG_DIAG_MESSAGE_DETAIL), field(r.get(), PG_DIAG_MESSAGE_HINT));
  }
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

Pool::Pool(std::string conninfo, std::size_t size) : conninfo_(std::move(conninfo)) {
  for (std::size_t i = 0; i < size; ++i) idle_.push_back(std::make_unique<Connection>(conninfo_));
}

Pool::Lease Pool::acquire() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !idle_.empty(); });
  auto conn = std::move(idle_.back());
  idle_.pop_back();
  lock.unlock();
  if (!conn->ok()) conn->reset();
  return Lease(this, std::move(conn));
}

void Pool::release(std::unique_ptr<Connection> conn) {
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

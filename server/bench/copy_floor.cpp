// The floor for a REST read: the same rows as COPY (select …) TO STDOUT over one libpq
// connection to the backend's own cluster. Reads one line per run on standard input and answers
// the milliseconds that run took (query sent to last byte received), so a driver can interleave
// it with REST requests.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pennix_copy_floor <conninfo> <user uuid>\n";
    return 2;
  }
  const std::string user = argv[2];
  if (user.size() != 36 || user.find_first_not_of("0123456789abcdef-") != std::string::npos) {
    std::cerr << "pennix_copy_floor: not a user id: " << user << "\n";
    return 2;
  }
  PGconn* conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::cerr << "pennix_copy_floor: " << PQerrorMessage(conn);
    return 1;
  }
  const std::string sql =
      "copy (select * from public.expenses where user_id = '" + user +
      "' and deleted_at is null order by date desc) to stdout";
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto t0 = std::chrono::steady_clock::now();
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) != PGRES_COPY_OUT) {
      std::cerr << "pennix_copy_floor: " << PQerrorMessage(conn);
      return 1;
    }
    PQclear(r);
    long rows = 0;
    char* buf = nullptr;
    int n;
    while ((n = PQgetCopyData(conn, &buf, 0)) > 0) {
      ++rows;
      PQfreemem(buf);
    }
    while ((r = PQgetResult(conn)) != nullptr) PQclear(r);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %ld\n", ms, rows);
    std::fflush(stdout);
  }
  PQfinish(conn);
  return 0;
}

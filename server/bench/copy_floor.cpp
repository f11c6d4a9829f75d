// The floor for a REST read, and the REST read itself, both from one native client.
//
// The floor is the same rows as COPY (select …) TO STDOUT over one libpq connection to the
// backend's own cluster. With a backend address, each run also sends the REST read over one
// kept-alive HTTP connection (libcurl, one easy handle reused) and times it from the request
// sent to the last body byte received, so the two sides are measured by the same kind of
// program. (cpp-httplib's client reads a body 4 KiB at a time and takes about three times as
// long as curl for a 4 MB answer: it would measure itself, not the backend.)
//
// Reads one line per run on standard input and answers one line:
//   <copy ms> <copy rows> [<rest ms> <rest rows>]
// The two reads of a run alternate which goes first. The REST read takes its API key and access
// token from BENCH_APIKEY and BENCH_TOKEN; a rest row count of -1 means the answer was not a
// 200 with a JSON array (the driver stops on it).
#include <curl/curl.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool copy_run(PGconn* conn, const std::string& sql, double& ms, long& rows) {
  const auto t0 = Clock::now();
  PGresult* r = PQexec(conn, sql.c_str());
  if (PQresultStatus(r) != PGRES_COPY_OUT) {
    std::cerr << "pennix_copy_floor: " << PQerrorMessage(conn);
    PQclear(r);
    return false;
  }
  PQclear(r);
  rows = 0;
  char* buf = nullptr;
  while (PQgetCopyData(conn, &buf, 0) > 0) {
    ++rows;
    PQfreemem(buf);
  }
  while ((r = PQgetResult(conn)) != nullptr) PQclear(r);
  ms = ms_since(t0);
  return true;
}

// Rows in a JSON array of expense objects, counted by their first key; -1 when the body is not
// an array. Done after the clock stops.
long count_rows(const std::string& body) {
  if (body.size() < 2 || body.front() != '[' || body.back() != ']') return -1;
  long rows = 0;
  for (auto at = body.find("{\"id\":"); at != std::string::npos; at = body.find("{\"id\":", at + 6))
    ++rows;
  return rows;
}

size_t append_body(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: pennix_copy_floor <conninfo> <user uuid> [<backend url>]\n";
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

  CURL* http = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  if (argc == 4) {
    const char* key = std::getenv("BENCH_APIKEY");
    const char* token = std::getenv("BENCH_TOKEN");
    if (!key || !token) {
      std::cerr << "pennix_copy_floor: BENCH_APIKEY and BENCH_TOKEN are needed for REST\n";
      return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    http = curl_easy_init();
    headers = curl_slist_append(headers, (std::string("apikey: ") + key).c_str());
    headers =
        curl_slist_append(headers, (std::string("Authorization: Bearer ") + token).c_str());
    const std::string url =
        std::string(argv[3]) + "/rest/v1/expenses?select=*&deleted_at=is.null&order=date.desc";
    curl_easy_setopt(http, CURLOPT_URL, url.c_str());
    curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(http, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(http, CURLOPT_WRITEDATA, &body);
    // What a browser would accept; the backend answers uncompressed on its own.
    curl_easy_setopt(http, CURLOPT_ACCEPT_ENCODING, "");
  }

  std::string line;
  for (long run = 0; std::getline(std::cin, line); ++run) {
    double copy_ms = 0, rest_ms = 0;
    long copy_rows = 0, rest_rows = 0;
    auto rest_run = [&] {
      body.clear();
      body.reserve(8 << 20);
      const auto t0 = Clock::now();
      const CURLcode code = curl_easy_perform(http);
      rest_ms = ms_since(t0);
      long status = 0;
      curl_easy_getinfo(http, CURLINFO_RESPONSE_CODE, &status);
      if (code != CURLE_OK)
        std::cerr << "pennix_copy_floor: REST read failed: " << curl_easy_strerror(code) << "\n";
      rest_rows = code == CURLE_OK && status == 200 ? 0 : -1;
    };
    const bool rest_first = http && run % 2 == 1;
    if (rest_first) rest_run();
    if (!copy_run(conn, sql, copy_ms, copy_rows)) return 1;
    if (http && !rest_first) rest_run();
    if (http) {
      if (rest_rows == 0) rest_rows = count_rows(body);
      std::printf("%.3f %ld %.3f %ld\n", copy_ms, copy_rows, rest_ms, rest_rows);
    } else {
      std::printf("%.3f %ld\n", copy_ms, copy_rows);
    }
    std::fflush(stdout);
  }
  if (http) {
    curl_easy_cleanup(http);
    curl_slist_free_all(headers);
  }
  PQfinish(conn);
  return 0;
}

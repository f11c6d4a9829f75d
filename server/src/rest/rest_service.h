// /rest/v1/<table>: PostgREST-shaped reads and writes turned into parameterised SQL that runs
// as the caller (role and JWT claims set per transaction) so row-level security decides.
// /rest/v1/rpc/<function>: a call of a function of the public schema with named arguments, in
// one transaction, under the same role and claims (rpc.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/pg.h"
#include "db/schema.h"
#include "rest/query.h"

namespace pennix::rest {

struct Caller {
  std::string role;         // anon or authenticated
  std::string sub;          // user id, empty for anon
  std::string claims_json;  // the verified JWT claims
};

struct RestRequest {
  std::string method;  // GET HEAD POST PATCH DELETE
  std::string table;   // or "rpc/<function>"
  Params params;
  std::string accept;
  std::vector<std::string> prefer;
  std::string body;
};

struct RestResponse {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
};

class RestService {
 public:
  RestService(db::Pool& pool, db::SchemaCache& schema) : pool_(pool), schema_(schema) {}
  RestResponse handle(const RestRequest& req, const Caller& caller);

 private:
  RestResponse call_function(const RestRequest& req, const Caller& caller, const std::string& name);

  db::Pool& pool_;
  db::SchemaCache& schema_;
};

// PostgREST's error body: {"code","details","hint","message"}.
RestResponse rest_error(int status, const std::string& code, const std::string& message,
                        const std::string& details = {}, const std::string& hint = {});

// A database error as PostgREST answers it (status by SQLSTATE, the message and detail kept).
RestResponse from_pg_error(const db::PgError& e, bool authenticated);

// Sets the transaction's role and JWT claims to the caller's, for row-level security.
void act_as(db::Connection& c, const Caller& caller);

}  // namespace pennix::rest

/*
 * Answers table requests by turning a parsed query into parameterised SQL and shaping the result
 * as JSON with a status and headers. A request is first checked against the cached schema, and a
 * write's body is parsed, before a connection is taken from the pool. One transaction then sets
 * the caller's role and runs the statements, whose text and bound values are put together by a
 * small SQL builder. Failures found inside the transaction leave it as exceptions, so that it
 * rolls back, and become error responses at the end of the handler.
 */
#include "rest/rest_service.h"

#include "rest/rows_json.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace pennix::rest {

using db::quote_ident;
using nlohmann::json;

RestResponse rest_error(int status, const std::string& code, const std::string& message,
                        const std::string& details, const std::string& hint) {
  // Empty details and hint are sent as JSON null, not as empty strings, so the body has the same
  // four keys for every error.
  json body = {{"code", code},
               {"message", message},
               {"details", details.empty() ? json(nullptr) : json(details)},
               {"hint", hint.empty() ? json(nullptr) : json(hint)}};
  RestResponse r;
  r.status = status;
  r.body = body.dump();
  r.headers["Content-Type"] = "application/json; charset=utf-8";
  return r;
}

// The order of the tests matters: exact codes come before the class prefixes that would also match
// them. For example 23505 (duplicate key) gives 409, while 23502 (null in a NOT NULL column) falls
// through to the "23" prefix and gives 400. A code matched by nothing, such as 40001, gives 500.
RestResponse from_pg_error(const db::PgError& e, bool authenticated) {
  const std::string& s = e.sqlstate;
  // The driver's text would name the server's address; the caller only needs to try again.
  if (db::unavailable(e))
    return rest_error(503, s, "The database is not available right now; try again shortly.", "",
                      "");
  // Out of disk space (53100) or another resource of the server: the statement did nothing
  // and reads that need no new space still work, so say so instead of blaming the request.
  if (s == "53100")
    return rest_error(507, s, "The server's disk is full; free some disk space and try again.", "",
                      "");
  if (s.rfind("53", 0) == 0)
    return rest_error(503, s, "The database is out of resources right now; try again shortly.", "",
                      "");
  int status = 400;
  // Missing privilege, which includes a row refused by a row-level security policy, means "sign
  // in" (401) for an anonymous caller and "not allowed" (403) for a signed-in one.
  if (s == "42501")
    status = authenticated ? 403 : 401;
  else if (s == "23505" || s == "23503")
    status = 409;
  else if (s == "42P01")
    status = 404;
  else if (s.rfind("22", 0) == 0 || s.rfind("23", 0) == 0 || s.rfind("42", 0) == 0 || s == "P0001")
    status = 400;
  else
    status = 500;
  return rest_error(status, s, e.what(), e.detail, e.hint);
}

// The third argument of set_config makes each setting local to the transaction, so this must run
// inside one and before the caller's statements. When the transaction ends the settings lapse, and
// the pooled connection does not carry this role to its next user.
void act_as(db::Connection& c, const Caller& caller) {
  c.exec(
      "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
      "set_config('request.jwt.claim.sub', $3, true), set_config('request.jwt.claim.role', $1, "
      "true)",
      {caller.role, caller.claims_json, caller.sub});
}

namespace {

// Thrown inside a transaction to roll it back and answer with this response.
struct Abort {
  RestResponse response;
};

// Writes a PostgreSQL array literal for one bound parameter. Each element is quoted, so commas,
// braces and the word NULL stay plain text: the values a,b and NULL become {"a,b","NULL"}. An
// empty list gives {}, and = ANY of that matches no row.
std::string array_literal(const std::vector<std::string>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ",";
    out += "\"";
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += "\\";
      out.push_back(c);
    }
    out += "\"";
  }
  return out + "}";
}

// Collects bound values while SQL text is being built. The text and params belong together: a
// fragment is valid only in a statement sent with the params of the builder that made it. It keeps
// a reference to the table, which must outlive it.
struct Builder {
  const db::TableInfo& table;
  db::Params params;

  // The number is taken after the push because PostgreSQL counts parameters from 1: the first
  // value bound is $1, the next $2.
  std::string bind(std::optional<std::string> v) {
    params.push_back(std::move(v));
    std::string placeholder = "$";
    placeholder += std::to_string(params.size());
    return placeholder;
  }

  // The fixed alias _t lets the same fragments work on the table itself and on the _w result of a
  // write, since both are given that alias.
  std::string col(const std::string& c) const { return "_t." + quote_ident(c); }

  std::string target() const { return "public." + quote_ident(table.name); }

  std::string where(const std::vector<Filter>& filters) {
    std::string sql;
    for (const auto& f : filters) {
      std::string cond;
      if (f.op == "is") {
        // IS takes a keyword, not a parameter, so the word comes from this fixed list instead of
        // being bound. Such a filter leaves params empty, which keeps a read eligible for COPY.
        static const std::map<std::string, std::string> kw = {
            {"null", "NULL"}, {"true", "TRUE"}, {"false", "FALSE"}, {"unknown", "UNKNOWN"}};
        cond = col(f.column) + " IS " + kw.at(f.value);
      } else if (f.op == "in") {
        cond = col(f.column) + " = ANY(" + bind(array_literal(f.values)) + ")";
      } else if (f.op == "like" || f.op == "ilike") {
        // A star is accepted as the wildcard, so ab* is bound as ab%.
        std::string pattern = f.value;
        for (auto& c : pattern)
          if (c == '*') c = '%';
        cond = col(f.column) + (f.op == "like" ? " LIKE " : " ILIKE ") + bind(pattern);
      } else {
        static const std::map<std::string, std::string> ops = {
            {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
        cond = col(f.column) + " " + ops.at(f.op) + " " + bind(f.value);
      }
      // The parentheses make NOT cover the whole condition. SQL's null logic still applies: a row
      // whose column is null matches neither "= 5" nor its negation.
      sql += (sql.empty() ? " WHERE " : " AND ") + (f.negate ? "NOT (" + cond + ")" : cond);
    }
    return sql;
  }

  std::string order_by(const std::vector<OrderTerm>& order) const {
    std::string sql;
    for (const auto& t : order) {
      sql += sql.empty() ? " ORDER BY " : ", ";
      // With no explicit nulls choice PostgreSQL's default holds: nulls last when ascending, first
      // when descending.
      sql += col(t.column) + (t.descending ? " DESC" : " ASC");
      if (t.nulls == Nulls::First) sql += " NULLS FIRST";
      if (t.nulls == Nulls::Last) sql += " NULLS LAST";
    }
    return sql;
  }

  std::string projection(const std::vector<SelectItem>& select) const {
    if (select.empty()) return "_t.*";
    std::string sql;
    for (const auto& s : select) {
      if (!sql.empty()) sql += ", ";
      if (s.column == "*")
        sql += "_t.*";
      else
        sql += col(s.column) + " AS " + quote_ident(s.alias.empty() ? s.column : s.alias);
    }
    return sql;
  }
};

// Returns the error for the first unknown name, or nothing when all exist. It runs before any SQL,
// so a misspelt column costs no database call. Names from the columns parameter get the same error
// code as unknown keys of a body.
std::optional<RestResponse> check_columns(const db::TableInfo& t, const Query& q) {
  auto missing = [&](const std::string& c) {
    return rest_error(400, "42703", "column " + t.name + "." + c + " does not exist");
  };
  for (const auto& s : q.select)
    if (s.column != "*" && !t.has_column(s.column)) return missing(s.column);
  for (const auto& f : q.filters)
    if (!t.has_column(f.column)) return missing(f.column);
  for (const auto& o : q.order)
    if (!t.has_column(o.column)) return missing(o.column);
  for (const auto& c : q.on_conflict)
    if (!t.has_column(c)) return missing(c);
  if (q.columns)
    for (const auto& c : *q.columns)
      if (!t.has_column(c))
        return rest_error(
            400, "PGRST204",
            "Could not find the '" + c + "' column of '" + t.name + "' in the schema cache");
  return std::nullopt;
}

bool wants_object(const std::string& accept) {
  return accept.find("application/vnd.pgrst.object+json") != std::string::npos;
}

RestResponse not_one_row(long long n) {
  return rest_error(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                    "The result contains " + std::to_string(n) + " rows");
}

// Runs `sql` (which yields one row: json text, row count) and shapes the answer.
struct Rows {
  std::string json_text;
  long long count = 0;
};

// The statement must yield one row with the JSON in column 0 and the count in column 1. An
// aggregate without GROUP BY does so even when no row matched.
Rows run_rows(db::Connection& c, const std::string& sql, const db::Params& params) {
  auto r = c.exec(sql, params);
  return {db::value(r, 0, 0), std::stoll(db::value(r, 0, 1))};
}

// json_agg over no rows is null, so coalesce turns it into an empty array.
std::string wrap_select(const std::string& source, const std::string& projection) {
  return "SELECT coalesce(json_agg(_r), '[]')::text, count(*) FROM (SELECT " + projection +
         " FROM " + source + " _t) _r";
}

}  // namespace

RestResponse RestService::handle(const RestRequest& req, const Caller& caller) {
  // Function calls branch off before the table lookup, because their name is not a table;
  // substr(4) drops "rpc/".
  if (req.table.rfind("rpc/", 0) == 0) return call_function(req, caller, req.table.substr(4));
  auto table = schema_.table(req.table);
  if (!table)
    return rest_error(404, "PGRST205",
                      "Could not find the table 'public." + req.table + "' in the schema cache");
  auto parsed = parse_query(req.params);
  if (auto* err = std::get_if<ParseError>(&parsed))
    return rest_error(400, "PGRST100", err->message, err->details);
  Query q = std::get<Query>(std::move(parsed));
  if (auto bad = check_columns(*table, q)) return *bad;
  const Prefer prefer = parse_prefer(req.prefer);
  const bool single = wants_object(req.accept);
  const bool authenticated = caller.role == "authenticated";

  // Body rows for writes.
  json rows_json;
  std::vector<std::string> write_columns;
  if (req.method == "POST" || req.method == "PATCH") {
    try {
      // An empty body counts as {}. Without a columns parameter, a POST then inserts one row of
      // defaults and a PATCH changes nothing.
      rows_json = json::parse(req.body.empty() ? "{}" : req.body);
    } catch (const json::exception&) {
      return rest_error(400, "PGRST102", "Empty or invalid json");
    }
    if (req.method == "PATCH" && !rows_json.is_object())
      return rest_error(400, "PGRST102", "Empty or invalid json");
    // A single object is wrapped so that the code below handles one shape; PATCH later takes
    // element 0.
    if (rows_json.is_object()) rows_json = json::array({rows_json});
    if (!rows_json.is_array()) return rest_error(400, "PGRST102", "Empty or invalid json");
    std::set<std::string> seen;
    for (const auto& row : rows_json) {
      if (!row.is_object()) return rest_error(400, "PGRST102", "All object keys must match");
      // Collects the union of keys over all rows, each once, in order of first appearance. Rows
      // {"a":1} and {"a":2,"b":3} give a, b.
      for (auto it = row.begin(); it != row.end(); ++it)
        if (seen.insert(it.key()).second) write_columns.push_back(it.key());
    }
    // The columns parameter replaces the keys found, so other keys in the body are ignored, even
    // unknown ones.
    if (q.columns) write_columns = *q.columns;
    for (const auto& c : write_columns)
      if (!table->has_column(c))
        return rest_error(
            400, "PGRST204",
            "Could not find the '" + c + "' column of '" + table->name + "' in the schema cache");
  }

  try {
    auto lease = pool_.acquire();
    return db::in_transaction(*lease, [&](db::Connection& c) -> RestResponse {
      act_as(c, caller);
      Builder b{*table, {}};
      RestResponse out;
      out.headers["Content-Type"] = "application/json; charset=utf-8";
      Rows result;

      if (req.method == "GET" || req.method == "HEAD") {
        // Built once and used by both the direct read and the json_agg fallback, so the two apply
        // the same filters, order and range with the same bound values.
        const std::string tail = " FROM " + b.target() + " _t" + b.where(q.filters) +
                                 b.order_by(q.order) +
                                 (q.limit ? " LIMIT " + std::to_string(*q.limit) : "") +
                                 (q.offset ? " OFFSET " + std::to_string(*q.offset) : "");
        // Large reads: rows come back as text and become JSON here, which is much cheaper than
        // json_agg in the database; column types not handled here fall back to json_agg.
        std::vector<OutputColumn> out_cols;
        bool direct = true;
        for (const auto& item : q.select.empty() ? std::vector<SelectItem>{{"*", ""}} : q.select) {
          std::vector<std::pair<std::string, std::string>> cols;
          if (item.column == "*")
            for (const auto& col : table->columns) cols.emplace_back(col, col);
          else
            cols.emplace_back(item.column, item.alias.empty() ? item.column : item.alias);
          for (const auto& [col, name] : cols) {
            // A single column of an unsupported type, such as bytea, sends the whole read to the
            // fallback.
            auto kind = json_kind_for(table->types.at(col));
            if (!kind)
              direct = false;
            else
              out_cols.push_back({name, *kind});
          }
        }
        if (direct) {
          // The list carries no aliases, because the writer takes the output names from out_cols.
          // It must therefore name the columns in the same order as the loop that filled out_cols.
          std::string list;
          for (const auto& item :
               q.select.empty() ? std::vector<SelectItem>{{"*", ""}} : q.select) {
            if (item.column == "*") {
              for (const auto& col : table->columns)
                list += (list.empty() ? "" : ", ") + b.col(col);
            } else {
              list += (list.empty() ? "" : ", ") + b.col(item.column);
            }
          }
          // Each row becomes JSON as it arrives, while PostgreSQL is still producing the next.
          // A read without bound values (the usual list read: order, limit, `is` filters) comes
          // as COPY, the cheapest way PostgreSQL sends rows; COPY takes no parameters, so a read
          // with values comes one row per result instead.
          RowsJsonWriter writer(out_cols);
          const std::string select = "SELECT " + list + tail;
          if (b.params.empty())
            c.copy_rows("COPY (" + select + ") TO STDOUT", [&](const char* line, std::size_t n) {
              // The writer returns false for a value it cannot convert, such as a BC timestamp or
              // a nested array, and that also selects the fallback below.
              direct = writer.append_copy_row(line, n);
              return direct;
            });
          else
            c.exec_rows(select, b.params, [&](const PGresult* r) {
              direct = writer.append(r);
              return direct;
            });
          if (direct) result = {writer.finish(), writer.rows()};
        }
        // The fallback runs the whole read again, and what the writer had gathered is not used, so
        // a partly converted answer does not reach the caller.
        if (!direct)
          result = run_rows(c,
                            "SELECT coalesce(json_agg(_r), '[]')::text, count(*) FROM (SELECT " +
                                b.projection(q.select) + tail + ") _r",
                            b.params);
        std::string total = "*";
        if (prefer.count == "exact" || prefer.count == "planned" || prefer.count == "estimated") {
          // The total ignores limit and offset. A fresh builder is used so that its placeholders
          // start again at $1 and match its own params. All three count modes run this exact
          // count.
          Builder cb{*table, {}};
          auto r = c.exec("SELECT count(*) FROM " + cb.target() + " _t" + cb.where(q.filters),
                          cb.params);
          total = db::value(r, 0, 0);
        }
        const long long first = q.offset.value_or(0);
        out.headers["Content-Range"] =
            result.count == 0 ? "*/" + total
                              : std::to_string(first) + "-" +
                                    std::to_string(first + result.count - 1) + "/" + total;
        if (single) {
          if (result.count != 1) throw Abort{not_one_row(result.count)};
          out.body = json::parse(result.json_text)[0].dump();
          out.headers["Content-Type"] = "application/vnd.pgrst.object+json; charset=utf-8";
        } else {
          out.body = std::move(result.json_text);
        }
        out.status = 200;
        // HEAD does the full read so that its status and headers equal those of GET, and only then
        // drops the body.
        if (req.method == "HEAD") out.body.clear();
        return out;
      }

      std::string write_sql;
      if (req.method == "POST") {
        // With missing=default, rows that leave out a column get its default: each distinct
        // key set is inserted with its own column list. Otherwise a missing key is null.
        std::vector<std::pair<std::vector<std::string>, json>> groups;
        if (prefer.missing_default) {
          std::map<std::vector<std::string>, json> by_keys;
          std::vector<std::vector<std::string>> order;
          for (const auto& row : rows_json) {
            // Keys are gathered in write_columns order, so rows with the same keys give equal
            // vectors and share a group. Rows {"a":1}, {"a":2,"b":3}, {"a":4} make two groups, and
            // the returned rows follow the groups: 1, 4, then 2.
            std::vector<std::string> keys;
            for (const auto& col : write_columns)
              if (row.contains(col)) keys.push_back(col);
            if (!by_keys.count(keys)) order.push_back(keys), by_keys[keys] = json::array();
            by_keys[keys].push_back(row);
          }
          for (auto& k : order) groups.emplace_back(k, by_keys[k]);
        } else {
          groups.emplace_back(write_columns, rows_json);
        }
        std::vector<std::string> conflict =
            q.on_conflict.empty() ? table->primary_key : q.on_conflict;
        json all = json::array();
        long long count = 0;
        // Each group is its own statement with its own builder, but all share the transaction, so
        // an error in a later group also undoes the earlier ones.
        for (auto& [cols, rows] : groups) {
          Builder gb{*table, {}};
          std::string list;
          for (const auto& col : cols) list += (list.empty() ? "" : ", ") + quote_ident(col);
          std::string sql = "INSERT INTO " + gb.target() + " AS _t ";
          // SQL has no empty column list for INSERT, and DEFAULT VALUES adds exactly one row,
          // hence the check on the number of rows.
          if (cols.empty()) {
            sql += "DEFAULT VALUES";
            if (rows.size() != 1)
              throw Abort{rest_error(400, "PGRST102", "All object keys must match")};
          } else {
            // The rows travel as one JSON parameter, and json_populate_recordset converts each key
            // to its column's type. A listed column that a row lacks becomes null.
            sql += "(" + list + ") SELECT " + list +
                   " FROM json_populate_recordset(NULL::" + gb.target() + ", " +
                   gb.bind(rows.dump()) + "::json)";
          }
          if (!prefer.resolution.empty()) {
            if (conflict.empty())
              throw Abort{rest_error(400, "42P10",
                                     "there is no unique or exclusion constraint matching the ON "
                                     "CONFLICT specification")};
            std::string target;
            for (const auto& k : conflict) target += (target.empty() ? "" : ", ") + quote_ident(k);
            sql += " ON CONFLICT (" + target + ")";
            // DO UPDATE needs at least one column to set, so a row without columns can only be
            // skipped. Skipped rows do not appear in RETURNING and are not counted.
            if (prefer.resolution == "ignore-duplicates" || cols.empty()) {
              sql += " DO NOTHING";
            } else {
              std::string sets;
              for (const auto& col : cols)
                sets += (sets.empty() ? "" : ", ") + quote_ident(col) + " = EXCLUDED." +
                        quote_ident(col);
              sql += " DO UPDATE SET " + sets;
            }
          }
          sql += " RETURNING _t.*";
          Rows r =
              run_rows(c, "WITH _w AS (" + sql + ") " + wrap_select("_w", gb.projection(q.select)),
                       gb.params);
          // Each statement returns its own array, so the elements are merged into one for the
          // answer.
          for (auto& item : json::parse(r.json_text)) all.push_back(std::move(item));
          count += r.count;
        }
        result = {all.dump(), count};
        out.status = 201;
      } else if (req.method == "PATCH") {
        std::string sets;
        for (const auto& col : write_columns)
          sets += (sets.empty() ? "" : ", ") + quote_ident(col) + " = _p." + quote_ident(col);
        // UPDATE needs something to set, so with no columns nothing is run and the result is zero
        // rows. A caller asking for a single object then gets the 406 below.
        if (sets.empty()) {
          result = {"[]", 0};
        } else {
          // The body is bound here as $1, before the filters, whose values follow from $2.
          // Assignments read from _p and filters from _t, so equal column names do not clash.
          std::string sql = "UPDATE " + b.target() + " AS _t SET " + sets +
                            " FROM json_populate_record(NULL::" + b.target() + ", " +
                            b.bind(rows_json[0].dump()) + "::json) _p";
          std::string where = b.where(q.filters);
          sql += where + " RETURNING _t.*";
          result = run_rows(
              c, "WITH _w AS (" + sql + ") " + wrap_select("_w", b.projection(q.select)), b.params);
        }
        out.status = 200;
      } else if (req.method == "DELETE") {
        std::string sql =
            "DELETE FROM " + b.target() + " AS _t" + b.where(q.filters) + " RETURNING _t.*";
        result = run_rows(
            c, "WITH _w AS (" + sql + ") " + wrap_select("_w", b.projection(q.select)), b.params);
        out.status = 200;
      } else {
        throw Abort{rest_error(405, "PGRST117", "Unsupported HTTP method: " + req.method)};
      }

      // Tested after the write but still inside the transaction, so a write that touched no row or
      // several is rolled back and not merely reported.
      if (single && result.count != 1) throw Abort{not_one_row(result.count)};
      out.headers["Content-Range"] =
          "*/" + (prefer.count.empty() ? std::string("*") : std::to_string(result.count));
      if (prefer.return_kind == "representation") {
        if (single) {
          out.body = json::parse(result.json_text)[0].dump();
          out.headers["Content-Type"] = "application/vnd.pgrst.object+json; charset=utf-8";
        } else {
          out.body = std::move(result.json_text);
        }
      } else {
        // Without a representation there is no content to describe, so the type header goes too. A
        // 200 becomes 204, while an insert keeps its 201.
        out.body.clear();
        out.headers.erase("Content-Type");
        if (out.status == 200) out.status = 204;
      }
      return out;
    });
  } catch (const Abort& a) {
    return a.response;
  } catch (const db::PgError& e) {
    return from_pg_error(e, authenticated);
  }
}

}  // namespace pennix::rest

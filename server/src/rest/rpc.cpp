// POST /rest/v1/rpc/<function>: the JSON body's members are the function's named arguments.
// Only functions of the public schema are found, and called only with the EXECUTE privilege; the
// call runs in one transaction as the caller, so the function's own privileges and row-level
// security decide what it may touch. A function's result is answered as JSON (a set as an array
// of its rows); an error it raises is answered like any database error, with its message and
// detail.
#include "rest/rest_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pennix::rest {

using nlohmann::json;

namespace {

struct Candidate {
  std::string oid;
  std::vector<std::string> names, types;  // of the input arguments, in order
  int required = 0;                       // the first `required` have no default
  bool returns_set = false;
  std::string return_type;
};

std::string signature(const std::string& name, const json& args) {
  std::string keys;
  for (auto it = args.begin(); it != args.end(); ++it)
    keys += (keys.empty() ? "" : ", ") + it.key();
  return "public." + name + "(" + keys + ")";
}

bool is_json_type(const std::string& t) {
  return t == "json" || t == "jsonb";
}

}  // namespace

RestResponse RestService::call_function(const RestRequest& req, const Caller& caller,
                                        const std::string& name) {
  if (req.method != "POST")
    return rest_error(405, "PGRST117", "Unsupported HTTP method: " + req.method);
  json args;
  try {
    args = req.body.empty() ? json::object() : json::parse(req.body);
  } catch (const json::exception&) {
    return rest_error(400, "PGRST102", "Empty or invalid json");
  }
  if (!args.is_object()) return rest_error(400, "PGRST102", "Empty or invalid json");
  const bool authenticated = caller.role == "authenticated";

  try {
    auto lease = pool_.acquire();
    return db::in_transaction(*lease, [&](db::Connection& c) -> RestResponse {
      act_as(c, caller);
      // Functions with OUT or VARIADIC arguments are not offered (proargmodes is null only when
      // every argument is a plain input), nor trigger functions. A function the caller may not
      // execute is found, and its call refused by PostgreSQL (401 or 403), as PostgREST does.
      auto found = c.exec(R"SQL(
        select p.oid::text, p.pronargs, p.pronargdefaults, p.proretset,
               format_type(p.prorettype, null),
               coalesce(array_to_json(p.proargnames)::text, '[]'),
               array_to_json(array(select format_type(t, null)
                                   from unnest(p.proargtypes::oid[]) with ordinality a(t, i)
                                   order by i))::text
        from pg_proc p
        join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and p.proname = $1 and p.prokind = 'f'
          and p.proargmodes is null
          and p.prorettype not in ('trigger'::regtype, 'event_trigger'::regtype))SQL",
                          {name});
      std::vector<Candidate> matches;
      for (int r = 0; r < db::rows(found); ++r) {
        Candidate k;
        k.oid = db::value(found, r, 0);
        const int nargs = std::stoi(db::value(found, r, 1));
        k.required = nargs - std::stoi(db::value(found, r, 2));
        k.returns_set = db::value(found, r, 3) == "t";
        k.return_type = db::value(found, r, 4);
        k.names = json::parse(db::value(found, r, 5)).get<std::vector<std::string>>();
        k.types = json::parse(db::value(found, r, 6)).get<std::vector<std::string>>();
        if (static_cast<int>(k.names.size()) != nargs) continue;  // an unnamed argument
        bool fits = true;
        for (auto it = args.begin(); it != args.end() && fits; ++it)
          fits = std::find(k.names.begin(), k.names.end(), it.key()) != k.names.end();
        for (int i = 0; i < k.required && fits; ++i) fits = args.contains(k.names[i]);
        if (fits) matches.push_back(std::move(k));
      }
      if (matches.empty())
        return rest_error(
            404, "PGRST202",
            "Could not find the function " + signature(name, args) + " in the schema cache");
      if (matches.size() > 1)
        return rest_error(300, "PGRST203",
                          "Could not choose the best candidate function between several "
                          "overloads of " +
                              signature(name, args));
      const Candidate& k = matches.front();

      db::Params params;
      std::string call = db::quote_ident("public") + "." + db::quote_ident(name) + "(";
      for (std::size_t i = 0; i < k.names.size(); ++i) {
        if (!args.contains(k.names[i])) continue;
        const json& v = args[k.names[i]];
        if (v.is_null())
          params.emplace_back(std::nullopt);
        else if (is_json_type(k.types[i]))
          params.emplace_back(v.dump());
        else if (v.is_string())
          params.emplace_back(v.get<std::string>());
        else if (v.is_number() || v.is_boolean())
          params.emplace_back(v.dump());
        else
          return rest_error(
              400, "22P02",
              "The argument " + k.names[i] + " of " + name + " is not a " + k.types[i]);
        if (params.size() > 1) call += ", ";
        call += db::quote_ident(k.names[i]) + " => $" + std::to_string(params.size()) +
                "::" + k.types[i];
      }
      call += ")";

      RestResponse out;
      out.headers["Content-Type"] = "application/json; charset=utf-8";
      if (k.return_type == "void") {
        c.exec("SELECT " + call, params);
        out.status = 204;
        out.headers.erase("Content-Type");
        return out;
      }
      auto r =
          c.exec(k.returns_set ? "SELECT coalesce(json_agg(_r), '[]')::text FROM " + call + " _r"
                               : "SELECT to_json(" + call + ")::text",
                 params);
      out.status = 200;
      out.body = db::rows(r) == 1 && !PQgetisnull(r.get(), 0, 0) ? db::value(r, 0, 0) : "null";
      return out;
    });
  } catch (const db::PgError& e) {
    return from_pg_error(e, authenticated);
  }
}

}  // namespace pennix::rest

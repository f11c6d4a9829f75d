// The subset of PostgREST's URL grammar the client uses, parsed into plain values:
// select lists, horizontal filters, order, limit/offset, on_conflict and columns, and the
// Prefer header. Names are not checked here; rest_service checks them against the schema.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pennix::rest {

struct SelectItem {
  std::string column;  // "*" for every column
  std::string alias;   // empty: the column's name
};

struct Filter {
  std::string column;
  std::string op;  // eq neq gt gte lt lte like ilike is in
  bool negate = false;
  std::string value;                // for `is`: null, true, false or unknown (lower case)
  std::vector<std::string> values;  // for `in`
};

enum class Nulls { Default, First, Last };

struct OrderTerm {
  std::string column;
  bool descending = false;
  Nulls nulls = Nulls::Default;
};

struct Query {
  std::vector<SelectItem> select;  // empty means "*"
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<long long> limit, offset;
  std::vector<std::string> on_conflict;
  std::optional<std::vector<std::string>> columns;
};

struct ParseError {
  std::string message;
  std::string details;
};

using Params = std::vector<std::pair<std::string, std::string>>;  // decoded, in request order

std::variant<Query, ParseError> parse_query(const Params& params);

struct Prefer {
  std::string return_kind;  // "", minimal, representation, headers-only
  std::string resolution;   // "", merge-duplicates, ignore-duplicates
  std::string count;        // "", exact, planned, estimated
  bool missing_default = false;
};

// Accepts every Prefer header value (several headers or comma-separated lists).
Prefer parse_prefer(const std::vector<std::string>& header_values);

}  // namespace pennix::rest

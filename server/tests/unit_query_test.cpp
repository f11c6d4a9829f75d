// URL grammar of the REST interface, as tables of inputs and expected parse results.
#include <gtest/gtest.h>

#include "rest/query.h"

using namespace pennix::rest;

namespace {

Query ok(const Params& p) {
  auto r = parse_query(p);
  if (auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << e->message << " " << e->details;
  return std::get_if<Query>(&r) ? std::get<Query>(r) : Query{};
}

}  // namespace

TEST(QueryParse, FiltersTable) {
  struct Case {
    std::string key, value, column, op, expected;
    bool negate;
  };
  const std::vector<Case> cases = {
      {"deleted_at", "is.null", "deleted_at", "is", "null", false},
      {"is_enabled", "eq.true", "is_enabled", "eq", "true", false},
      {"is_settled", "is.TRUE", "is_settled", "is", "true", false},
      {"id", "eq.a'b\"c", "id", "eq", "a'b\"c", false},
      {"id", "eq.x,y(z)); drop table expenses;--", "id", "eq", "x,y(z)); drop table expenses;--",
       false},
      {"id", "eq.", "id", "eq", "", false},
      {"amount", "gte.10.5", "amount", "gte", "10.5", false},
      {"user_id", "not.eq.abc", "user_id", "eq", "abc", true},
      {"note", "not.is.null", "note", "is", "null", true},
      {"\"item\"", "neq.x", "item", "neq", "x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    Query q = ok({{c.key, c.value}});
    ASSERT_EQ(q.filters.size(), 1u);
    EXPECT_EQ(q.filters[0].column, c.column);
    EXPECT_EQ(q.filters[0].op, c.op);
    EXPECT_EQ(q.filters[0].value, c.expected);
    EXPECT_EQ(q.filters[0].negate, c.negate);
  }
}

TEST(QueryParse, InListKeepsQuotedCommas) {
  Query q = ok({{"id", "in.(a,\"b,c\",d)"}});
  ASSERT_EQ(q.filters.size(), 1u);
  EXPECT_EQ(q.filters[0].values, (std::vector<std::string>{"a", "b,c", "d"}));
}

TEST(QueryParse, OrderTable) {
  struct Case {
    std::string text;
    std::vector<std::tuple<std::string, bool, Nulls>> terms;
  };
  const std::vector<Case> cases = {
      {"date.desc", {{"date", true, Nulls::Default}}},
      {"sort_order.asc", {{"sort_order", false, Nulls::Default}}},
      {"code", {{"code", false, Nulls::Default}}},
      {"is_settled.asc,due_date.asc.nullslast",
       {{"is_settled", false, Nulls::Default}, {"due_date", false, Nulls::Last}}},
      {"is_active.desc,next_due_date.asc",
       {{"is_active", true, Nulls::Default}, {"next_due_date", false, Nulls::Default}}},
      {"x.desc.nullsfirst", {{"x", true, Nulls::First}}},
      {"x.nullsfirst", {{"x", false, Nulls::First}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Query q = ok({{"order", c.text}});
    ASSERT_EQ(q.order.size(), c.terms.size());
    for (std::size_t i = 0; i < c.terms.size(); ++i) {
      EXPECT_EQ(q.order[i].column, std::get<0>(c.terms[i]));
      EXPECT_EQ(q.order[i].descending, std::get<1>(c.terms[i]));
      EXPECT_EQ(q.order[i].nulls, std::get<2>(c.terms[i]));
    }
  }
}

TEST(QueryParse, SelectColumnsAndConflictTargets) {
  Query q = ok({{"select", "id,name,label:color_hex"},
                {"columns", "\"id\",\"user_id\",\"amount\""},
                {"on_conflict", "id,user_id"},
                {"limit", "10"},
                {"offset", "20"}});
  ASSERT_EQ(q.select.size(), 3u);
  EXPECT_EQ(q.select[2].column, "color_hex");
  EXPECT_EQ(q.select[2].alias, "label");
  EXPECT_EQ(*q.columns, (std::vector<std::string>{"id", "user_id", "amount"}));
  EXPECT_EQ(q.on_conflict, (std::vector<std::string>{"id", "user_id"}));
  EXPECT_EQ(*q.limit, 10);
  EXPECT_EQ(*q.offset, 20);
  EXPECT_EQ(ok({{"select", "*"}}).select[0].column, "*");
}

TEST(QueryParse, RefusedTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select", "id,categories(name)"},  // embedded resources
      {"select", "amount::text"},         // casts
      {"select", "data->x"},              // JSON paths
      {"order", "date.sideways"},
      {"order", "date.asc.nullslast.extra"},
      {"limit", "-1"},
      {"limit", "ten"},
      {"is_settled", "is.maybe"},
      {"id", "regex.x"},
      {"id", "eqx"},
      {"or", "(id.eq.1,id.eq.2)"},
      {"on_conflict", "id)drop"},
      {"columns", "\"id\"\"x\""},
      {"in_col", "in.a,b"},
  };
  for (const auto& [k, v] : cases) {
    SCOPED_TRACE(k + "=" + v);
    EXPECT_TRUE(std::holds_alternative<ParseError>(parse_query({{k, v}})));
  }
}

TEST(PreferHeader, Table) {
  struct Case {
    std::vector<std::string> headers;
    std::string ret, resolution, count;
    bool missing_default;
  };
  const std::vector<Case> cases = {
      {{}, "", "", "", false},
      {{"return=representation"}, "representation", "", "", false},
      {{"resolution=merge-duplicates", "missing=default"}, "", "merge-duplicates", "", true},
      {{"count=exact,return=minimal"}, "minimal", "", "exact", false},
      {{"resolution=ignore-duplicates, return=representation"},
       "representation",
       "ignore-duplicates",
       "",
       false},
  };
  for (const auto& c : cases) {
    Prefer p = parse_prefer(c.headers);
    EXPECT_EQ(p.return_kind, c.ret);
    EXPECT_EQ(p.resolution, c.resolution);
    EXPECT_EQ(p.count, c.count);
    EXPECT_EQ(p.missing_default, c.missing_default);
  }
}

// The direct row-to-JSON writer must give exactly what json_agg gives for the same rows.
#include <gtest/gtest.h>

#include "backend_process.h"
#include "db/pg.h"
#include "rest/rows_json.h"

using nlohmann::json;

TEST(BackendRowsJson, SameAsJsonAgg) {
  pennix::testing::BackendProcess backend;
  pennix::db::Connection conn("host=" + backend.data_dir() + "/pg user=postgres dbname=postgres");
  conn.exec_script(R"SQL(
    create temporary table sample (
      n numeric, i integer, b bigint, f double precision, ok boolean, t text, u uuid, d date,
      ts timestamptz, j jsonb, arr text[]);
    insert into sample values
      (240, 1, 9007199254740993, 1.5, true, 'plain', gen_random_uuid(), '2026-03-01',
       '2026-03-01 12:34:56.789+00', '{"a":[1,"x"]}', '{USD,EUR,MAD}'),
      (25.950, -2, 0, -0.25, false, E'quote " backslash \\ tab \t newline \n bell \x07 درهم', null, '1999-12-31',
       '2026-01-01 00:00:00+00', '[]', '{"a b","with \"quote\"","back\\slash",NULL,"NULL",""}'),
      (null, null, null, null, null, null, null, null, null, null, '{}'),
      ('NaN', 0, 0, 'Infinity', true, '', null, null, 'infinity', 'null', '{"{braces}",","}');
  )SQL");
  const char* cols = "n, i, b, f, ok, t, u, d, ts, j, arr";
  auto direct = conn.exec(std::string("select ") + cols + " from sample");
  auto agg =
      conn.exec(std::string("select json_agg(s)::text from (select ") + cols + " from sample) s");
  using K = pennix::rest::JsonKind;
  std::vector<pennix::rest::OutputColumn> out = {
      {"n", K::Number},       {"i", K::Number}, {"b", K::Number},     {"f", K::Number},
      {"ok", K::Bool},        {"t", K::String}, {"u", K::String},     {"d", K::String},
      {"ts", K::Timestamptz}, {"j", K::Json},   {"arr", K::TextArray}};
  auto text = pennix::rest::rows_to_json(direct.get(), out);
  ASSERT_TRUE(text.has_value());
  const json mine = json::parse(*text);
  const json theirs = json::parse(pennix::db::value(agg, 0, 0));
  ASSERT_EQ(mine.size(), 4u);
  for (std::size_t r = 0; r < mine.size(); ++r)
    for (auto it = theirs[r].begin(); it != theirs[r].end(); ++it)
      EXPECT_EQ(mine[r][it.key()], it.value()) << "row " << r << " column " << it.key();
  // Large integers keep every digit, as in the database's own JSON.
  EXPECT_NE(text->find("9007199254740993"), std::string::npos);
}

TEST(BackendRowsJson, KindsTable) {
  using K = pennix::rest::JsonKind;
  const std::vector<std::pair<std::string, std::optional<K>>> cases = {
      {"numeric", K::Number},       {"integer", K::Number},
      {"numeric(12,2)", K::Number}, {"boolean", K::Bool},
      {"text", K::String},          {"uuid", K::String},
      {"date", K::String},          {"timestamp with time zone", K::Timestamptz},
      {"jsonb", K::Json},           {"text[]", K::TextArray},
      {"integer[]", std::nullopt},  {"timestamp without time zone", std::nullopt},
      {"bytea", std::nullopt},      {"interval", std::nullopt},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(pennix::rest::json_kind_for(type), kind) << type;
}

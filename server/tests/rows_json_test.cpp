// Large reads are written as JSON by the backend itself, row by row as PostgreSQL sends them.
// The answer must be exactly the JSON PostgreSQL's own row_to_json writes for the same rows,
// byte for byte, through the real backend over HTTP; values it cannot write the same way make
// the whole answer come from json_agg instead; a query failing half-way through its rows gives
// the usual error and leaves the backend answering.
#include <gtest/gtest.h>

#include "backend_process.h"
#include "db/pg.h"
#include "rest/rows_json.h"

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kPublishableKey;

namespace {

// Every value shape the writer handles, at the edges that matter: escapes at every position
// of an eight-byte word, control characters, Arabic and emoji, long texts, numbers JSON cannot
// hold as numbers, infinite dates, offsets, empty and NULL-holding arrays. The last column's
// name needs escaping itself.
constexpr const char* kShapes = R"SQL(
  create table public.json_shapes (
    pos integer primary key, n numeric, i integer, b bigint, f double precision, ok boolean,
    t text, u uuid, d date, ts timestamptz, j jsonb, arr text[],
    "note ""quoted"" \ كلمة" text);
  insert into public.json_shapes values
    (1, 240, 1, 9007199254740993, 1.5, true, 'plain', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',
     '2026-03-01', '2026-03-01 12:34:56.789+00', '{"a":[1,"x"]}', '{USD,EUR,MAD}', 'k'),
    (2, 25.950, -2, -9223372036854775808, -0.25, false,
     E'quote " backslash \\ tab \t newline \n cr \r bell \x07 ff \f bs \b unit \x1f del \x7f درهم',
     null, '1999-12-31', '2026-01-01 00:00:00+05:30', '[]',
     '{"a b","with \"quote\"","back\\slash",NULL,"NULL",""}', E'\x01'),
    (3, null, null, null, null, null, null, null, null, null, null, '{}', null),
    (4, 'NaN', 0, 0, 'Infinity', true, '', null, 'infinity', 'infinity', 'null',
     '{"{braces}",","}', ''),
    (5, -123456789012345678901234567890.123456789, 2147483647, 1, '-Infinity', false,
     repeat('long name ', 400), null, '-infinity', '-infinity', '"text"',
     E'{"  spaced  ","tab\there",\x07bell}', repeat('ك', 300)),
    (6, 0.00000000000000000001, -1, -1, 'NaN', true, 'قهوة مع الأصدقاء ☕ 😀', null,
     '2024-02-29', '2026-06-15 23:59:59.999999+05:30', '{"k": "قهوة", "e": "\u00e9"}',
     '{قهوة,"ملاحظة طويلة"}', 'عربي'),
    (7, 1e20, 0, 0, 1e300, false, 'abcdefg"', null, '2026-12-31', '1970-01-01 00:00:00+00',
     '{}', '{abcdefgh}', 'abcdefgh\'),
    (8, -0.5, 0, 0, 1.5e-300, true, E'abcdefgh\x1f', null, null, '2026-03-29 01:30:00-03:30',
     '[1, 2.50, "x"]', '{"abcdefg\""}', E'abcdefghijklmno\n'),
    (9, 7, 0, 0, -0, false, E'abcdefghijklmnopqrstuvwxyz0123456789"\\\n\t', null, null,
     '2026-07-01 08:00:00.5+00', '{"deep": {"list": [null, true, false]}}', '{""}',
     'abcdefghijklmnopq'),
    (10, 1, 1, 1, 1, true, '\N', null, null, null, '{"\\N": "\\"}', '{"\\N",N,"\\"}',
     E'\\N\t\\');
  -- Many ordinary rows, so an answer spans many reads from PostgreSQL.
  insert into public.json_shapes
    select 100 + g, g * 1.25, g, g::bigint * 1000003, g / 7.0, g % 2 = 0, 'item ' || g || ' ' || repeat('x', g % 17),
           md5(g::text)::uuid, date '2026-01-01' + g % 365,
           timestamptz '2026-01-01 00:00:00+00' + g * interval '37 minutes 13.25 seconds',
           jsonb_build_object('g', g), array['tag' || g % 5, 'b'], case when g % 3 = 0 then null else 'n' || g end
    from generate_series(1, 3000) g;

  -- A timestamp PostgreSQL writes in a shape the writer leaves to json_agg, late in the rows.
  create table public.json_fallback (pos integer primary key, ts timestamptz, t text);
  insert into public.json_fallback
    select g, timestamptz '2026-01-01 00:00:00+00' + g * interval '1 hour', 'row ' || g
    from generate_series(1, 2500) g;
  update public.json_fallback set ts = '0044-03-15 12:00:00+00 BC' where pos = 2000;
  update public.json_fallback set ts = '12026-01-01 00:00:00+00' where pos = 2400;

  -- Fails on its 2000th row, after PostgreSQL has sent the ones before.
  create table public.json_counted (pos integer);
  insert into public.json_counted select g from generate_series(1, 3000) g;
  create view public.json_failing as select pos, 1 / (pos - 2000) as x from public.json_counted;

  grant select on public.json_shapes, public.json_fallback, public.json_failing to anon;
)SQL";

class BackendRowsJson : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend_ = new BackendProcess;
    {
      pennix::db::Connection setup(conninfo());
      setup.exec_script(kShapes);
    }
    backend_->restart();  // the schema cache reads the new tables at start
  }
  static void TearDownTestSuite() {
    delete backend_;
    backend_ = nullptr;
  }

  static std::string conninfo() {
    return "host=" + backend_->data_dir() + "/pg user=postgres dbname=postgres";
  }

  // What PostgreSQL's own row_to_json writes for `select`, as one compact array.
  static std::string expected(const std::string& select) {
    pennix::db::Connection conn(conninfo());
    conn.exec("SET TimeZone = 'UTC'");
    auto r = conn.exec("select '[' || coalesce(string_agg(row_to_json(q)::text, ','), '') || ']' "
                       "from (" + select + ") q");
    return pennix::db::value(r, 0, 0);
  }

  static httplib::Result get(const std::string& path) {
    auto c = backend_->client();
    return c.Get(path, {{"apikey", kPublishableKey}});
  }

  static BackendProcess* backend_;
};

BackendProcess* BackendRowsJson::backend_ = nullptr;

TEST_F(BackendRowsJson, AnswersAreWhatRowToJsonWrites) {
  struct Case {
    std::string path, select;
  };
  // Reads without a value to bind come as COPY, reads with one row by row: both ways for the
  // tricky rows.
  const std::vector<Case> cases = {
      {"/rest/v1/json_shapes?select=*&order=pos.asc",
       "select * from public.json_shapes order by pos"},
      {"/rest/v1/json_shapes?select=label:t,pos,stamp:ts,arr&order=pos.desc",
       "select t as label, pos, ts as stamp, arr from public.json_shapes order by pos desc"},
      {"/rest/v1/json_shapes?select=*&pos=lt.100&order=pos.asc",
       "select * from public.json_shapes where pos < 100 order by pos"},
      {"/rest/v1/json_shapes?select=pos,u&pos=lt.0", "select pos, u from public.json_shapes where false"},
  };
  for (const auto& tc : cases) {
    auto res = get(tc.path);
    ASSERT_TRUE(res) << tc.path;
    EXPECT_EQ(res->status, 200) << tc.path;
    const std::string want = expected(tc.select);
    EXPECT_EQ(res->body, want) << tc.path;
    // The same rows, whatever the text: guards the comparison itself.
    EXPECT_EQ(json::parse(res->body).size(), json::parse(want).size()) << tc.path;
  }
  auto all = get("/rest/v1/json_shapes?select=*&order=pos.asc");
  ASSERT_TRUE(all);
  EXPECT_EQ(json::parse(all->body).size(), 3010u);
  // Large integers keep every digit, as in the database's own JSON.
  EXPECT_NE(all->body.find("9007199254740993"), std::string::npos);
}

TEST_F(BackendRowsJson, ValuesItCannotWriteLeaveTheWholeAnswerToTheDatabase) {
  const json want = json::parse(expected("select * from public.json_fallback order by pos"));
  for (const std::string path : {"/rest/v1/json_fallback?select=*&order=pos.asc",
                                 "/rest/v1/json_fallback?select=*&pos=gt.0&order=pos.asc"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    ASSERT_EQ(res->status, 200) << path;
    const json rows = json::parse(res->body);
    EXPECT_EQ(rows, want) << path;
    ASSERT_EQ(rows.size(), 2500u) << path;
    EXPECT_EQ(rows[1999]["ts"], "0044-03-15T12:00:00+00:00 BC") << path;
    EXPECT_EQ(rows[2399]["ts"], "12026-01-01T00:00:00+00:00") << path;
    EXPECT_EQ(res->get_header_value("Content-Range"), "0-2499/*") << path;
  }
}

TEST_F(BackendRowsJson, AQueryFailingHalfWayGivesItsErrorAndTheNextReadsWork) {
  const std::string good = expected("select * from public.json_shapes where pos < 10 order by pos");
  // More rounds than the backend has connections, so every pooled connection meets the
  // failure and is used again after it.
  for (int round = 0; round < 24; ++round) {
    auto bad = get(round % 2 ? "/rest/v1/json_failing?select=pos,x"
                             : "/rest/v1/json_failing?select=pos,x&pos=gt.0");
    ASSERT_TRUE(bad) << round;
    EXPECT_EQ(bad->status, 400) << round;
    const json error = json::parse(bad->body);
    EXPECT_EQ(error, (json{{"code", "22012"},
                           {"message", "division by zero"},
                           {"details", nullptr},
                           {"hint", nullptr}}))
        << round;
    auto ok = get("/rest/v1/json_shapes?select=*&pos=lt.10&order=pos.asc");
    ASSERT_TRUE(ok) << round;
    EXPECT_EQ(ok->status, 200) << round;
    EXPECT_EQ(ok->body, good) << round;
  }
}

}  // namespace

TEST(RowsJsonKinds, Table) {
  using K = pennix::rest::JsonKind;
  const std::vector<std::pair<std::string, std::optional<K>>> cases = {
      {"numeric", K::Number},       {"integer", K::Number},
      {"numeric(12,2)", K::Number}, {"boolean", K::Bool},
      {"text", K::String},          {"character varying(20)", K::String},
      {"uuid", K::Plain},           {"date", K::Plain},
      {"timestamp with time zone", K::Timestamptz},
      {"jsonb", K::Json},           {"text[]", K::TextArray},
      {"integer[]", std::nullopt},  {"timestamp without time zone", std::nullopt},
      {"bytea", std::nullopt},      {"interval", std::nullopt},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(pennix::rest::json_kind_for(type), kind) << type;
}

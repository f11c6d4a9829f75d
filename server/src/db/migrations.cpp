/*
 * Brings a database to the schema the backend expects: first the roles and auth tables that a
 * hosted project would already have, then the .sql files of a folder in name order. The platform
 * part runs on every call and is written to be repeatable, while each file runs once and is
 * recorded in pennix_meta.schema_migrations. An advisory lock is taken before any of this, so a
 * second backend waits and then finds the files already recorded.
 */
#include "db/migrations.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pennix::db {

namespace {

// What a hosted project already has before any migration runs: its roles, then the auth schema.
const char* kRolesSql = R"SQL(
do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end $$;
)SQL";

// The auth tables beyond auth.users are this backend's own (sessions, rotating refresh tokens,
// one-time link tokens, PKCE flow states); every token and code is stored only as its SHA-256
// hash.
const char* kPlatformSql = R"SQL(
create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;
grant usage on schema public to anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text unique,
  email_confirmed_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider":"email","providers":["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

create table if not exists auth.refresh_tokens (
  token_hash text primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);

alter table auth.refresh_tokens add column if not exists revoked_at timestamptz;

create table if not exists auth.one_time_tokens (
  token_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  code_challenge text,
  redirect_to text not null,
  created_at timestamptz not null default now(),
  consumed_at timestamptz
);

create table if not exists auth.flow_state (
  auth_code_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  code_challenge text not null,
  provider text not null,
  created_at timestamptz not null default now(),
  consumed_at timestamptz
);

-- Sign-in e-mail requests, counted for the limits per address and per client.
create table if not exists auth.email_rate_events (
  id bigserial primary key,
  email text not null,
  client text not null,
  created_at timestamptz not null default now()
);
create index if not exists email_rate_events_email on auth.email_rate_events (email, created_at);
create index if not exists email_rate_events_client on auth.email_rate_events (client, created_at);

create or replace function auth.uid() returns uuid
language sql stable as $$
  select nullif(coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
                         nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'),
                '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claim.role', true), ''),
                  nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
$$;

create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

grant execute on function auth.uid(), auth.role(), auth.jwt() to anon, authenticated, service_role;

create schema if not exists pennix_meta;
create table if not exists pennix_meta.schema_migrations (
  name text primary key,
  applied_at timestamptz not null default now()
);
)SQL";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Throwing matters: an unreadable file returned as empty text would run as an empty script and
  // be recorded as applied.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Roles belong to the whole cluster, not to one database, and a pg_dump of a database does not
// include them. The script tests for each role first because PostgreSQL has no "create role if not
// exists".
void ensure_platform_roles(Connection& conn) {
  conn.exec_script(kRolesSql);
}

std::vector<std::string> migrate(Connection& conn, const std::string& migrations_dir) {
  // One backend at a time migrates a database.
  conn.exec("select pg_advisory_lock(4242001)");
  // The lock above belongs to the session, not to a transaction, so it stays held across the
  // commits that follow.
  std::vector<std::string> applied;
  try {
    in_transaction(conn, [&](Connection& c) {
      // Roles come first because the grants in the platform script name them.
      c.exec_script(kRolesSql);
      // This also runs on databases that already have these tables, where "create table if not
      // exists" changes nothing. A new column therefore needs its own "add column if not exists",
      // as revoked_at has.
      c.exec_script(kPlatformSql);
    });
    std::vector<fs::path> files;
    // An empty or missing folder is no error: the platform schema is still set up and no names are
    // returned. Subfolders are not searched.
    if (!migrations_dir.empty() && fs::is_directory(migrations_dir))
      for (auto& entry : fs::directory_iterator(migrations_dir))
        if (entry.is_regular_file() && entry.path().extension() == ".sql")
          files.push_back(entry.path());
    // The order is by text, not by number: 10_b.sql would run before 9_a.sql, so numbers in file
    // names need leading zeros.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string name = file.filename().string();
      // Only the file name is compared. Editing an applied file has no effect on this database,
      // and renaming one makes it run again.
      auto done = conn.exec("select 1 from pennix_meta.schema_migrations where name = $1", {name});
      if (rows(done) > 0) continue;
      const std::string sql = read_file(file);
      // The script and its record share one transaction, so a failed script is not marked as done
      // and a finished one is not run twice. A script must not commit by itself, nor use
      // statements PostgreSQL bars from transactions, such as "create index concurrently".
      in_transaction(conn, [&](Connection& c) {
        c.exec_script(sql);
        c.exec("insert into pennix_meta.schema_migrations (name) values ($1)", {name});
      });
      // Reached only after the transaction has returned, so the list holds files that really were
      // applied.
      applied.push_back(name);
    }
  } catch (const PgError& e) {
    // Files finished before the failing one stay applied and recorded, so the next call resumes at
    // the file that failed. The lock is released here because the throw skips the unlock at the
    // end.
    conn.exec("select pg_advisory_unlock(4242001)");
    throw std::runtime_error(std::string("migration failed: ") + e.what() +
                             (e.detail.empty() ? "" : " (" + e.detail + ")"));
  }
  conn.exec("select pg_advisory_unlock(4242001)");
  return applied;
}

}  // namespace pennix::db

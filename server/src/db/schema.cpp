/*
 * Builds an in-memory picture of the public schema from two catalogue queries and serves lookups
 * by table name. The load collects everything in a private map and publishes it under the mutex
 * that lookups also take, so a reader sees either the old set or the new one.
 */
#include "db/schema.h"

namespace pennix::db {

void SchemaCache::load(Connection& conn) {
  auto cols = conn.exec(R"SQL(
    select c.relname, a.attname, format_type(a.atttypid, a.atttypmod),
           coalesce(a.attnum = any (i.indkey), false)
    from pg_class c
    join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
    join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
    left join pg_index i on i.indrelid = c.oid and i.indisprimary
    where c.relkind in ('r', 'v', 'p')
    order by c.relname, a.attnum)SQL");
  std::map<std::string, std::shared_ptr<TableInfo>> fresh;
  for (int r = 0; r < rows(cols); ++r) {
    auto& t = fresh[value(cols, r, 0)];
    if (!t) {
      t = std::make_shared<TableInfo>();
      t->name = value(cols, r, 0);
    }
    const std::string col = value(cols, r, 1);
    t->columns.push_back(col);
    t->types[col] = value(cols, r, 2);
    if (value(cols, r, 3) == "t") t->primary_key.push_back(col);
  }
  // Primary key columns in key order, not table order.
  auto keys = conn.exec(R"SQL(
    select c.relname, a.attname
    from pg_index i
    join pg_class c on c.oid = i.indrelid
    join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
    cross join lateral unnest(i.indkey) with ordinality k(attnum, pos)
    join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum
    where i.indisprimary
    order by c.relname, k.pos)SQL");
  // The first query only says which columns belong to the key; they are dropped here and refilled
  // by position. A key declared (b, a) on a table (a, b) ends as b, a.
  for (auto& [_, t] : fresh) t->primary_key.clear();
  for (int r = 0; r < rows(keys); ++r)
    fresh[value(keys, r, 0)]->primary_key.push_back(value(keys, r, 1));
  // Locking only after both queries lets lookups continue meanwhile, and a query that throws
  // leaves the previous tables in place.
  std::lock_guard lock(mu_);
  tables_.clear();
  for (auto& [name, t] : fresh) tables_[name] = t;
}

// Returns null for an unknown name.
std::shared_ptr<const TableInfo> SchemaCache::table(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : it->second;
}

}  // namespace pennix::db

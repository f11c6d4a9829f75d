// Brings a database to the current schema: first the local stand-ins for what a hosted project
// provides (roles anon and authenticated, the auth schema with auth.uid()), then every
// supabase/migrations/*.sql file not applied yet, in name order, each in its own transaction.
#pragma once

#include <string>
#include <vector>

#include "db/pg.h"

namespace pennix::db {

// Creates the roles a hosted project has (anon, authenticated, service_role) when missing. They
// belong to the cluster, not to a database, so a restore needs them before the grants.
void ensure_platform_roles(Connection& conn);

// Returns the names of the migrations applied by this call.
std::vector<std::string> migrate(Connection& conn, const std::string& migrations_dir);

}  // namespace pennix::db

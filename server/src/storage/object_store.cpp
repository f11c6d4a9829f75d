/*
 * Stores files as rows of one PostgreSQL table, keyed by bucket and name, and decides who may
 * read, replace or delete them. A row without an owner is public; any other row belongs to one
 * user. Writes pass two gates: may_write looks at the name alone, then the SQL compares the owner
 * stored in the row. The service role skips both, and reads any object through get. Each operation
 * is a single statement on a pooled connection, so the ownership test and the change cannot be
 * separated by another writer.
 */
#include "storage/object_store.h"

#include <algorithm>

#include "storage/storage.h"
#include "util/encoding.h"

namespace pennix::storage {

namespace {

// Reads columns by position, so every query passed here must select content_type, etag and body in
// that order.
std::optional<StoredObject> first(const db::Result& r) {
  if (db::rows(r) == 0) return std::nullopt;
  return StoredObject{db::value_bytes(r, 0, 0), db::value_bytes(r, 0, 1), db::value_bytes(r, 0, 2)};
}

}  // namespace

bool acceptable_object_name(const std::string& bucket, const std::string& name) {
  if (bucket.size() > 100 || name.size() > 1024) return false;
  if (!acceptable_segment(bucket) || bucket.find('/') != std::string::npos) return false;
  std::size_t start = 0;
  // The comparison includes equality so that the empty segment after a trailing slash is checked
  // too: "a/" has size 2, and the second round starts at 2 and tests "".
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    if (!acceptable_segment(
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
      return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

bool may_write(const Requester& who, const std::string& name) {
  if (who.service_role) return true;
  // Requires the user's id, a slash and at least one more character. For the id "u1", "u1/x"
  // passes (4 > 3), while "u1/" (3 > 3) and "u12/x" do not.
  return !who.user_id.empty() && name.size() > who.user_id.size() + 1 &&
         name.compare(0, who.user_id.size(), who.user_id) == 0 && name[who.user_id.size()] == '/';
}

std::optional<StoredObject> ObjectStore::get_public(const std::string& bucket,
                                                    const std::string& name) {
  auto lease = pool_.acquire();
  return first(lease->exec_binary(
      "select content_type, etag, body from pennix_private.storage_objects "
      "where bucket = $1 and name = $2 and owner_id is null",
      {bucket, name}, {}, true));
}

// For a user the owner must be equal, and a null owner equals nothing in SQL, so public objects
// are found through get_public and not here.
std::optional<StoredObject> ObjectStore::get(const Requester& who, const std::string& bucket,
                                             const std::string& name) {
  auto lease = pool_.acquire();
  if (who.service_role)
    return first(lease->exec_binary(
        "select content_type, etag, body from pennix_private.storage_objects "
        "where bucket = $1 and name = $2",
        {bucket, name}, {}, true));
  return first(lease->exec_binary(
      "select content_type, etag, body from pennix_private.storage_objects "
      "where bucket = $1 and name = $2 and owner_id = $3::uuid",
      {bucket, name, who.user_id}, {}, true));
}

PutOutcome ObjectStore::put(const Requester& who, const std::string& bucket,
                            const std::string& name, const std::string& content_type,
                            const std::string& body, bool upsert) {
  if (!may_write(who, name)) return PutOutcome::Forbidden;
  const std::optional<std::string> owner =
      who.service_role ? std::nullopt : std::optional<std::string>(who.user_id);
  // The tag is the first 32 hex digits of the body's SHA-256 in the double quotes HTTP requires,
  // so equal bodies give equal tags whatever their content type.
  std::string etag = "\"";
  etag.append(util::sha256_hex(body), 0, 32);
  etag.push_back('"');
  auto lease = pool_.acquire();
  // The owner never changes on replacement: a user cannot take over a public object's name,
  // and the service role replacing a user's object keeps it that user's.
  const std::string sql =
      "insert into pennix_private.storage_objects (bucket, name, owner_id, content_type, body, "
      "etag) values ($1, $2, $3::uuid, $4, $5, $6) on conflict (bucket, name) do " +
      std::string(upsert ? "update set content_type = excluded.content_type, body = excluded.body, "
                           "etag = excluded.etag, updated_at = now() "
                           "where storage_objects.owner_id is not distinct from excluded.owner_id "
                           "or $7::bool"
                         : "nothing") +
      " returning (xmax = 0)";
  db::Params params = {bucket, name, owner, content_type, body, etag};
  // Only the upsert statement mentions $7, and PostgreSQL refuses a parameter count that differs
  // from the statement's, so the value is added for that form alone.
  if (upsert) params.push_back(who.service_role ? "true" : "false");
  auto r = lease->exec_binary(sql, params, {false, false, false, false, true, false, false},
                              false);
  // No row comes back when the conflict clause changed nothing: either "do nothing" met an
  // existing name, or the update's owner condition was false.
  if (db::rows(r) == 0) {
    if (!upsert) return PutOutcome::Exists;
    return PutOutcome::Forbidden;  // someone else's object
  }
  // A newly inserted row has xmax 0, whereas one updated through the conflict clause carries the
  // updating transaction's id; this tells the two outcomes apart without a second query.
  return db::value(r, 0, 0) == "t" ? PutOutcome::Created : PutOutcome::Replaced;
}

// False covers both a refused name and no matching row. An object the service role stored as
// "u1/x" has no owner, so user u1 passes may_write but deletes nothing.
bool ObjectStore::remove(const Requester& who, const std::string& bucket,
                         const std::string& name) {
  if (!may_write(who, name)) return false;
  auto lease = pool_.acquire();
  auto r = who.service_role
               ? lease->exec("delete from pennix_private.storage_objects where bucket = $1 and "
                             "name = $2 returning 1",
                             {bucket, name})
               : lease->exec("delete from pennix_private.storage_objects where bucket = $1 and "
                             "name = $2 and owner_id = $3::uuid returning 1",
                             {bucket, name, who.user_id});
  return db::rows(r) > 0;
}

}  // namespace pennix::storage

// Storage objects kept in the database (pennix_private.storage_objects), so that every backend
// on one database serves the same files. Public objects have no owner and are written only with
// the service role; a user's objects live under a folder named after the user's id and are read
// back only by that user (or the service role).
#pragma once

#include <optional>
#include <string>

#include "db/pg.h"

namespace pennix::storage {

struct StoredObject {
  std::string content_type, etag, body;
};

// Who asks: the service role (empty user id) or one signed-in user.
struct Requester {
  bool service_role = false;
  std::string user_id;
};

enum class PutOutcome { Created, Replaced, Exists, Forbidden };

class ObjectStore {
 public:
  explicit ObjectStore(db::Pool& pool) : pool_(pool) {}

  // An object anyone may read (no owner), or nullopt.
  std::optional<StoredObject> get_public(const std::string& bucket, const std::string& name);
  // An object the requester may read: any for the service role, the user's own otherwise.
  std::optional<StoredObject> get(const Requester& who, const std::string& bucket,
                                  const std::string& name);
  // Writes an object. Users write only below "<their id>/"; the service role writes public
  // objects. Without `upsert` an existing object is left alone (Exists).
  PutOutcome put(const Requester& who, const std::string& bucket, const std::string& name,
                 const std::string& content_type, const std::string& body, bool upsert);
  // Removes an object the requester may write; false when there was none.
  bool remove(const Requester& who, const std::string& bucket, const std::string& name);

 private:
  db::Pool& pool_;
};

// Whether a bucket name and an object path (both URL-decoded) are acceptable: no traversal,
// hidden names, backslashes, colons or control characters.
bool acceptable_object_name(const std::string& bucket, const std::string& name);

// Whether `who` may write `name` (users: only below "<their id>/").
bool may_write(const Requester& who, const std::string& name);

}  // namespace pennix::storage

// The HTTP front: CORS, the apikey check, bearer tokens, and routing to auth, REST, storage,
// functions, the outbox pages and the health check.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "auth/auth_service.h"
#include "db/pg.h"
#include "db/schema.h"
#include "http/owner.h"
#include "mail/outbox.h"
#include "rest/rest_service.h"
#include "settings.h"
#include "storage/object_store.h"

namespace pennix::http {

class Backend {
 public:
  Backend(const Settings& settings, db::Pool& pool, db::SchemaCache& schema, mail::Outbox& outbox,
          OwnerGate& owner, std::string public_url);
  // Registers every route on `server`.
  void install(httplib::Server& server);
  void handle(const httplib::Request& req, httplib::Response& res);

 private:
  void cors(const httplib::Request& req, httplib::Response& res) const;
  void mail_pages(const httplib::Request& req, httplib::Response& res);
  // The outbox and the account chooser answer only the owner's browser; false when refused
  // (the answer is then written).
  bool owner_only(const httplib::Request& req, httplib::Response& res, bool json);
  // GET/HEAD /storage/v1/object/public/<bucket>/<path>: public objects, then the folder.
  void storage_public(const httplib::Request& req, httplib::Response& res);
  // /storage/v1/object/[authenticated/]<bucket>/<path>: a user's own objects, or the service
  // role's; `rest` is what follows /storage/v1/object/.
  void storage_objects(const httplib::Request& req, httplib::Response& res,
                       const std::string& rest);
  std::optional<storage::Requester> storage_requester(const httplib::Request& req) const;
  void rest(const httplib::Request& req, httplib::Response& res, const std::string& table);
  void support(const httplib::Request& req, httplib::Response& res);
  void functions(const httplib::Request& req, httplib::Response& res, const std::string& name);

  const Settings& settings_;
  db::Pool& pool_;
  mail::Outbox& outbox_;
  OwnerGate& owner_;
  auth::AuthService auth_;
  rest::RestService rest_;
  storage::ObjectStore objects_;
};

// Whether a browser origin may call the backend: the desktop view's app://localhost and
// local development origins on any port.
bool origin_allowed(const std::string& origin);

}  // namespace pennix::http

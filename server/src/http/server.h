// The HTTP front: CORS, the apikey check, bearer tokens, and routing to auth, REST, storage,
// functions, the outbox pages and the health check.
#pragma once

#include <httplib.h>

#include <optional>
#include <set>
#include <string>

#include "auth/auth_service.h"
#include "db/pg.h"
#include "db/schema.h"
#include "http/client_limit.h"
#include "http/owner.h"
#include "mail/outbox.h"
#include "rest/rest_service.h"
#include "settings.h"
#include "storage/object_store.h"

namespace pennix::http {

class Backend {
 public:
  // `port` is the one listened on; `public_url` the address clients are given (the listening
  // address when no other is set).
  Backend(const Settings& settings, db::Pool& pool, db::SchemaCache& schema, mail::Outbox& outbox,
          OwnerGate& owner, std::string public_url, int port);
  void handle(const httplib::Request& req, httplib::Response& res);

 private:
  struct Refusal {
    int status;
    nlohmann::json body;
  };
  // Whether a Host header names this backend (DNS rebinding finds any other name refused).
  bool known_host(const std::string& host) const;
  // Writes a page of another site could make a browser send without asking first: a foreign
  // Origin, a body that is not JSON (or a form for functions), JSON nested too deep.
  std::optional<Refusal> refuse_write(const httplib::Request& req) const;
  bool origin_trusted(const std::string& origin, const std::string& host) const;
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
  std::set<std::string> hosts_;    // lower case, with the port; empty: any host
  std::set<std::string> origins_;  // the site's and the public address's origins
  ClientLimit support_limit_{10, std::chrono::minutes(10)};
};

// Whether a browser origin may call the backend: the desktop view's app://localhost and
// local development origins on any port.
bool origin_allowed(const std::string& origin);

}  // namespace pennix::http

/*
 * Takes a page's JSON message through parsing, the checks in `admit`, and the registered handler,
 * and turns the outcome into one reply text. `handle` serves commands that answer at once;
 * `handle_async` serves the later ones itself and passes all other messages, refused ones
 * included, to `handle`. Handlers are looked up in two separate maps by command name, and both
 * paths share the same checks and reply format.
 */
#include "bridge/bridge.h"

#include <atomic>
#include <memory>

#include "url.h"

namespace pennix::bridge {

Bridge::Bridge(std::string app_origin,
               std::vector<std::pair<std::string, std::set<std::string>>> allow)
    : app_origin_(std::move(app_origin)) {
  // If a label is listed twice, the last set replaces the earlier one.
  for (auto& [label, commands] : allow) allow_[label] = std::move(commands);
}

void Bridge::add(std::string command, Handler handler) {
  handlers_[std::move(command)] = std::move(handler);
}

void Bridge::add_async(std::string command, AsyncHandler handler) {
  async_handlers_[std::move(command)] = std::move(handler);
}

bool Bridge::has(std::string_view command) const {
  return handlers_.contains(command) || async_handlers_.contains(command);
}

bool Bridge::trusted_page(std::string_view page_url) const {
  // An empty app origin matches no page, so an unset origin closes the bridge.
  return !app_origin_.empty() && url::origin_of(page_url) == app_origin_;
}

Result<std::pair<std::string, json>> Bridge::admit(const json& message,
                                                   const Caller& caller) const {
  if (!trusted_page(caller.page_url)) return Error{"refused: the page is not on the app origin"};
  // The `contains` test has to come first: reading a missing key from a const JSON object is
  // undefined.
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string())
    return Error{"refused: malformed message"};
  const std::string command = message["command"].get<std::string>();
  // Checked before the command is looked up, so a window gets the same refusal for an unlisted
  // command whether or not it exists.
  const auto allowed = allow_.find(caller.window_label);
  if (allowed == allow_.end() || !allowed->second.contains(command))
    return Error{"refused: command \"" + command + "\" is not allowed in window \"" +
                 caller.window_label + "\""};
  if (!has(command)) return Error{"unknown command \"" + command + "\""};
  // Absent arguments become null, so handlers must cope with null as well as an object.
  return std::pair{command, message.contains("args") ? message["args"] : json(nullptr)};
}

Result<json> Bridge::dispatch(const json& message, const Caller& caller) const {
  auto admitted = admit(message, caller);
  if (!admitted) return Error{admitted.error()};
  const auto& [command, args] = admitted.value();
  const auto handler = handlers_.find(command);
  // `admit` accepts names from either map, so a command registered only as asynchronous ends here
  // when called through `handle`.
  if (handler == handlers_.end()) return Error{"command \"" + command + "\" answers later"};
  try {
    return handler->second(args, caller);
  } catch (const std::exception& e) {
    return Error{command + ": " + e.what()};
  }
}

namespace {

std::string reply_text(const json& message, const Result<json>& result) {
  json reply = json::object();
  // The id is echoed as sent, so the page can match the reply to its call; it is null when the
  // message has none.
  reply["id"] = message.is_object() && message.contains("id") ? message["id"] : json(nullptr);
  if (result) {
    reply["ok"] = true;
    reply["value"] = result.value();
  } else {
    reply["ok"] = false;
    reply["error"] = result.error();
  }
  // With `replace`, invalid UTF-8 in a value or error text is substituted; the default mode would
  // throw.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string Bridge::handle(std::string_view text, const Caller& caller) const {
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return reply_text(message, Error{"refused: malformed message"});
  return reply_text(message, dispatch(message, caller));
}

void Bridge::handle_async(std::string_view text, const Caller& caller,
                          std::function<void(std::string)> reply) const {
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    reply(handle(text, caller));
    return;
  }
  auto admitted = admit(message, caller);
  // A failed check also gives the end iterator, so refusals fall through to `handle`, which
  // repeats the checks and words the error. A name found in both maps runs its asynchronous
  // handler here.
  const auto async =
      admitted ? async_handlers_.find(admitted.value().first) : async_handlers_.end();
  if (async == async_handlers_.end()) {
    reply(handle(text, caller));
    return;
  }
  // Shared by every copy of `done`, whichever thread calls it; the atomic exchange lets only the
  // first call reply.
  auto once = std::make_shared<std::atomic<bool>>(false);
  Done done = [message, reply, once](Result<json> result) {
    if (once->exchange(true)) return;
    reply(reply_text(message, result));
  };
  try {
    // `args` and `caller` are references that may end when this function returns, so a handler
    // that finishes later must copy what it needs.
    async->second(admitted.value().second, caller, done);
  } catch (const std::exception& e) {
    // If the handler had already answered before throwing, `once` drops this second reply.
    done(Error{admitted.value().first + ": " + e.what()});
  }
}

std::string event_script(std::string_view event, const json& payload) {
  // dump() escapes everything that could end the string or the call, so page-visible text can
  // never become script here.
  return "window.pennixHost&&window.pennixHost.dispatch(" +
         json(std::string(event)).dump(-1, ' ', true, json::error_handler_t::replace) + "," +
         payload.dump(-1, ' ', true, json::error_handler_t::replace) + ");";
}

}  // namespace pennix::bridge

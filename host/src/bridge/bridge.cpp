#include "bridge/bridge.h"

#include "url.h"

namespace pennix::bridge {

Bridge::Bridge(std::string app_origin,
               std::vector<std::pair<std::string, std::set<std::string>>> allow)
    : app_origin_(std::move(app_origin)) {
  for (auto& [label, commands] : allow) allow_[label] = std::move(commands);
}

void Bridge::add(std::string command, Handler handler) {
  handlers_[std::move(command)] = std::move(handler);
}

bool Bridge::has(std::string_view command) const {
  return handlers_.contains(command);
}

bool Bridge::trusted_page(std::string_view page_url) const {
  return !app_origin_.empty() && url::origin_of(page_url) == app_origin_;
}

Result<json> Bridge::dispatch(const json& message, const Caller& caller) const {
  if (!trusted_page(caller.page_url)) return Error{"refused: the page is not on the app origin"};
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string())
    return Error{"refused: malformed message"};
  const std::string command = message["command"].get<std::string>();
  const auto allowed = allow_.find(caller.window_label);
  if (allowed == allow_.end() || !allowed->second.contains(command))
    return Error{"refused: command \"" + command + "\" is not allowed in window \"" +
                 caller.window_label + "\""};
  const auto handler = handlers_.find(command);
  if (handler == handlers_.end()) return Error{"unknown command \"" + command + "\""};
  const json args = message.contains("args") ? message["args"] : json(nullptr);
  try {
    return handler->second(args, caller);
  } catch (const std::exception& e) {
    return Error{command + ": " + e.what()};
  }
}

std::string Bridge::handle(std::string_view text, const Caller& caller) const {
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  json reply = json::object();
  reply["id"] = message.is_object() && message.contains("id") ? message["id"] : json(nullptr);
  if (message.is_discarded()) {
    reply["ok"] = false;
    reply["error"] = "refused: malformed message";
  } else if (auto result = dispatch(message, caller)) {
    reply["ok"] = true;
    reply["value"] = std::move(result).value();
  } else {
    reply["ok"] = false;
    reply["error"] = result.error();
  }
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string event_script(std::string_view event, const json& payload) {
  // dump() escapes everything that could end the string or the call, so page-visible text can
  // never become script here.
  return "window.pennixHost&&window.pennixHost.dispatch(" +
         json(std::string(event)).dump(-1, ' ', true, json::error_handler_t::replace) + "," +
         payload.dump(-1, ' ', true, json::error_handler_t::replace) + ");";
}

}  // namespace pennix::bridge

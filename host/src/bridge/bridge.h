// The bridge between pages and the host: a page sends {id, command, args} as JSON text and gets
// {id, ok: true, value} or {id, ok: false, error} back. Every call is checked against the calling
// window's allow-list, and only pages on the app origin are heard at all.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace pennix::bridge {

using json = nlohmann::json;

struct Caller {
  std::string window_label;
  std::string page_url;  // address of the page the message came from
};

using Handler = std::function<Result<json>(const json& args, const Caller& caller)>;

// A command whose answer comes later (network, downloads). It must call `done` exactly once;
// the platform takes care of delivering the reply on the window's thread.
using Done = std::function<void(Result<json>)>;
using AsyncHandler = std::function<void(const json& args, const Caller& caller, Done done)>;

class Bridge {
 public:
  Bridge(std::string app_origin, std::vector<std::pair<std::string, std::set<std::string>>> allow);

  void add(std::string command, Handler handler);
  void add_async(std::string command, AsyncHandler handler);
  bool has(std::string_view command) const;

  // One message in, one reply out (both JSON text). Never throws.
  std::string handle(std::string_view message, const Caller& caller) const;

  // The same for any command, synchronous or not: `reply` gets the reply text exactly once,
  // possibly after this returns (and then possibly on another thread). Never throws.
  void handle_async(std::string_view message, const Caller& caller,
                    std::function<void(std::string)> reply) const;

  // Whether a page at this address may use the bridge at all.
  bool trusted_page(std::string_view page_url) const;

 private:
  // Checks a message; on success gives the command's name and arguments.
  Result<std::pair<std::string, json>> admit(const json& message, const Caller& caller) const;
  Result<json> dispatch(const json& message, const Caller& caller) const;

  std::string app_origin_;
  std::map<std::string, std::set<std::string>, std::less<>> allow_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, AsyncHandler, std::less<>> async_handlers_;
};

// JavaScript that delivers one host event to the page's listeners.
std::string event_script(std::string_view event, const json& payload);

// Host events go out through one sink that the window sets once it has a page; until then they
// are dropped (a page that needs a start-time value asks for it instead).
class Events {
 public:
  using Sink = std::function<void(const std::string& event, const json& payload)>;
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void emit(const std::string& event, const json& payload) const {
    if (sink_) sink_(event, payload);
  }

 private:
  Sink sink_;
};

// Scripts the host adds to app-origin pages.
std::string_view bridge_script();
std::string_view link_interceptor_script();

}  // namespace pennix::bridge

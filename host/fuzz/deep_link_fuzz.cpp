// The deep-link service on hand-over messages and command lines: the input is split at newlines
// into addresses that arrive one after another, with page loads in between (a 0x01 byte). Only
// desktop links are ever announced or queued, each at most once, and the queue stays bounded.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/single_instance.h"
#include "services/deep_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pennix::bridge::Events events;
  size_t announced = 0;
  events.set_sink([&](const std::string&, const pennix::bridge::json& links) {
    announced += links.size();
  });
  pennix::services::DeepLink dl({"pennix"}, &events);
  std::vector<std::string> args;
  size_t accepted = 0, taken = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line[0] == '\x01') {
      dl.page_loading();
      line.remove_prefix(1);
    }
    if (!line.empty() && line[0] == '\x02') {
      const auto queued = dl.listener_ready();
      if (queued.size() > pennix::services::DeepLink::kMaxQueued) std::abort();
      for (const auto& link : queued)
        if (!dl.is_desktop_link(link)) std::abort();
      taken += queued.size();
      line.remove_prefix(1);
    }
    if (args.size() < 3) args.emplace_back(line);
    // The same bytes as a hand-over message from a second start.
    if (const auto message = pennix::platform::decode(std::string(line) + "\n"))
      if (dl.accept(message->address)) ++accepted;
    if (dl.accept(line)) ++accepted;
  }
  taken += dl.listener_ready().size();
  if (announced + taken > accepted) std::abort();
  const auto link = dl.link_from_arguments(args);
  if (link && (args.size() != 1 || !dl.is_desktop_link(*link))) std::abort();
  return 0;
}

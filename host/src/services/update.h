// The update service's place among the host services: it holds its settings and answers every
// operation with a clear "not available yet" until the update flow is built on top of it.
#pragma once

#include <string>

#include "config.h"
#include "result.h"

namespace pennix::services {

class UpdatePlaceholder {
 public:
  explicit UpdatePlaceholder(config::UpdateSettings settings) : settings_(std::move(settings)) {}
  const config::UpdateSettings& settings() const { return settings_; }
  Error unavailable(const std::string& operation) const;

 private:
  config::UpdateSettings settings_;
};

}  // namespace pennix::services

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vorncore/result.h"

namespace ZazeDovo::Engine::Updater {

// The code of each component's last failure, by name.
using ComponentFailures = std::map<std::string, vorn_result>;

struct RequestFlags {
  bool full = false;      // Report every version as 0, so that each component comes whole.
  bool keepAlive = true;  // Another request will follow.
};

// What follows the base URI, as in "?c=stable&core=12&v=2.2.0.9309&uf=alpha,80052158&ka=0".
// Component names are escaped; the channel is the host's and stands as it is.
std::string BuildQuery(std::string_view channel,
                       const std::map<std::string, std::int32_t>& versions,
                       const ComponentFailures& failures, RequestFlags flags);

// A URI or a proxy's address as the trace may show it: with "***@" for any "user:password@".
std::string HideUserInfo(std::string_view address);

}  // namespace ZazeDovo::Engine::Updater

#pragma once

#include <array>
#include <string_view>

namespace ZazeDovo::Engine::Scanner {

// The version that hosts and rule sets know the engine by: major, minor, revision and build.
inline constexpr std::array<int, 4> kEngineVersion = {2, 2, 0, 9309};
inline constexpr std::string_view kEngineVersionText = "2.2.0.9309";

}  // namespace ZazeDovo::Engine::Scanner

#pragma once

#include <cstdint>
#include <string_view>

namespace ZazeDovo::Engine::EngineInterface {

// Writes a line of versions and the message into a new file in the folder of the setting
// "dumpMailPath", or else in the working folder. Any failure raises VORN_E_UNEXPECTED.
void DumpMailWithCompleteVersion(std::string_view message, std::int32_t coreVersion,
                                 std::string_view componentVersions);

}  // namespace ZazeDovo::Engine::EngineInterface

#pragma once

#include <string>
#include <string_view>

// The content of a component's files: hidden ones are under the default key, with its key check.
namespace ZazeDovo::Engine::Updater {

// Both fail as the Obfuscator does; empty content cannot be hidden.
std::string HideContent(std::string_view plain);
std::string ShowContent(std::string_view hidden);

// Raises VORN_E_CHECKSUM_MISMATCH unless the checksum is the content's SHA-1 in lower case.
void VerifyChecksum(std::string_view plain, std::string_view checksum);

}  // namespace ZazeDovo::Engine::Updater

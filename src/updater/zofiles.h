#pragma once

#include <map>
#include <string>

namespace ZazeDovo::Engine::Updater {

// The verified and deciphered packages of one answer (gzip data), by the answer's names for them.
// Those names are not signed: never put one into a path.
using ZoFiles = std::map<std::string, std::string>;

}  // namespace ZazeDovo::Engine::Updater

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Updater {

// Decompresses gzip data of one or more members. Data that is damaged, cut or followed by other
// bytes throws std::ios_base::failure; more than `maxSize` bytes of output raise VORN_E_UNEXPECTED.
std::string Gunzip(std::string_view packed, std::size_t maxSize);

}  // namespace ZazeDovo::Engine::Updater

#pragma once

#include <cstdint>

namespace ZazeDovo::Engine {

// Sizes and positions that scripts and files can see are 32 bits wide in every build.
using size_max_t = std::uint32_t;

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

}  // namespace ZazeDovo::Engine

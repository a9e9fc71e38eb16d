#include "common/bytes.h"

#include <zlib.h>

namespace ZazeDovo::Engine {

DWORD Crc32(std::string_view bytes) {
  return static_cast<DWORD>(crc32_z(0, AsBytes(bytes), bytes.size()));
}

}  // namespace ZazeDovo::Engine

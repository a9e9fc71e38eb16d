#pragma once

#include <bit>
#include <concepts>
#include <cstring>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/types.h"

// Binary data travels as std::string and std::string_view; these read and write its fields.
namespace ZazeDovo::Engine {

static_assert(std::endian::native == std::endian::little);

// Raises VORN_E_UNEXPECTED when the field does not lie within `bytes`.
template <std::unsigned_integral T>
T ReadLittleEndian(std::string_view bytes, std::size_t offset = 0) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) Raise(VORN_E_UNEXPECTED);
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Raises VORN_E_UNEXPECTED when the field does not lie within `bytes`.
template <std::unsigned_integral T>
T ReadBigEndian(std::string_view bytes, std::size_t offset = 0) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>(value << 8 | ReadLittleEndian<BYTE>(bytes, offset + i));
  }
  return value;
}

template <std::unsigned_integral T>
void AppendLittleEndian(std::string& bytes, T value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// For C libraries that take unsigned bytes.
inline const BYTE* AsBytes(std::string_view bytes) {
  return reinterpret_cast<const BYTE*>(bytes.data());
}
inline BYTE* AsWritableBytes(std::string& bytes) { return reinterpret_cast<BYTE*>(bytes.data()); }

// The CRC-32 of zlib and Ethernet.
DWORD Crc32(std::string_view bytes);

}  // namespace ZazeDovo::Engine

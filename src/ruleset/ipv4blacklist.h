#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/types.h"

namespace ZazeDovo::Engine::RuleSet {

// Ranges of IPv4 addresses, each with a mask of flags. The file is a row of records, sorted by
// their first address: that address, the last one and the mask, as little-endian 32-bit words.
class IPv4BlackList final {
 public:
  // Borrows `file`. Raises VORN_E_UNEXPECTED unless it is one or more whole records.
  explicit IPv4BlackList(std::string_view file);

  // The mask of the range that holds the address, or 0. For a text that inet_addr refuses, as it
  // does "255.255.255.255", GetMask raises VORN_E_UNEXPECTED and TryGetMask gives nothing.
  DWORD GetMask(const std::string& address) const;
  std::optional<DWORD> TryGetMask(const std::string& address) const;

 private:
  std::string_view m_file;
};

}  // namespace ZazeDovo::Engine::RuleSet

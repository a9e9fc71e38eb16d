#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZazeDovo::Engine::Dns {

// Asks the system resolver, without a cache or a time-out of its own. Both look-ups append to
// their list, after emptying it when `clear` is set. Any thread may call them.
class DnsClient final {
 public:
  // The IPv4 addresses of `name` in host byte order. A name that does not exist has none; any
  // other failure raises one of the VORN_E_DNS codes.
  void Lookup(const char* name, std::vector<std::uint32_t>& addresses, bool clear) const;

  // The text records of `name`. On POSIX no query is sent, and there are none.
  void Lookup(const char* name, std::vector<std::string>& texts, bool clear) const;
};

}  // namespace ZazeDovo::Engine::Dns

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dns/dnsclient.h"

namespace ZazeDovo::Engine::Tests {

// Gives the addresses or the text records of a name.
template <class Record>
using Resolver = std::function<std::vector<Record>(const std::string& name)>;

template <class Record>
std::vector<Record> AskDnsClient(const std::string& name) {
  std::vector<Record> records;
  Dns::DnsClient().Lookup(name.c_str(), records, true);
  return records;
}

// The records of "item.zone". Addresses are not reversed, and no final dot is added.
template <class Record>
std::vector<Record> LookUpInZone(const Resolver<Record>& resolver, std::string_view item,
                                 std::string_view zone) {
  // A NUL would cut the zone off, and leave the answer to a server of the sender's choice.
  if (item.find('\0') != std::string_view::npos) return {};
  return resolver(std::string(item).append(".").append(zone));
}

}  // namespace ZazeDovo::Engine::Tests

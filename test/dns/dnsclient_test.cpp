/*
 * Checks Lookup with literal addresses that go through the real resolver, and with error codes
 * forced by resolverError, which the wrapper returns before any lookup starts.
 */
#include "dns/dnsclient.h"

#include <netdb.h>

#include "support/testing.h"

namespace {
int resolverError = 0;
}

// The linker sends the client's calls here, so that the resolver can fail without a network.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" int __real_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**);
extern "C" int __wrap_getaddrinfo(const char* name, const char* service, const addrinfo* hints,
                                  addrinfo** answer) {
  return resolverError != 0 ? resolverError : __real_getaddrinfo(name, service, hints, answer);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace ZazeDovo::Engine::Dns {
namespace {

TEST(DnsClient, AppendsAddressesInHostByteOrder) {
  std::vector<std::uint32_t> addresses = {1};
  DnsClient().Lookup("127.0.0.2", addresses, true);
  DnsClient().Lookup("200.1.2.3", addresses, false);
  EXPECT_RAISES(VORN_E_POINTER, DnsClient().Lookup(nullptr, addresses, true));
  EXPECT_THAT(addresses, ElementsAre(0x7F000002, 0xC8010203));
}

TEST(DnsClient, OnlyAnUnknownNameIsAnEmptyAnswer) {
  const std::pair<int, vorn_result> cases[] = {{EAI_NONAME, VORN_OK},
                                               {EAI_AGAIN, VORN_E_DNS_AGAIN},
                                               {EAI_NODATA, VORN_E_DNS_NO_DATA},
                                               {EAI_OVERFLOW, VORN_E_DNS_OTHER}};
  for (const auto& [error, code] : cases) {
    std::vector<std::uint32_t> addresses;
    resolverError = error;
    EXPECT_RAISES(code, DnsClient().Lookup("host.example", addresses, true));
    EXPECT_THAT(addresses, IsEmpty());
  }
  // Left at EAI_OVERFLOW, it would fail the lookups of a test run later in this process.
  resolverError = 0;
}

}  // namespace
}  // namespace ZazeDovo::Engine::Dns

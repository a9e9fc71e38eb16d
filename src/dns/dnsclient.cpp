/*
 * Resolves a host name to IPv4 addresses through getaddrinfo and raises its failures as VORN_E_DNS
 * codes. The status is checked before the first address is appended, so a failed look-up leaves
 * the list as it was, or empty when `clear` is set. The look-up for texts shares only the pointer
 * check and the clearing.
 */
#include "dns/dnsclient.h"

#include <netdb.h>
#include <netinet/in.h>

#include <utility>

#include "common/autoptr.h"
#include "common/error.h"

namespace ZazeDovo::Engine::Dns {
namespace {

constexpr std::pair<int, vorn_result> kResolverErrors[] = {
    {EAI_AGAIN, VORN_E_DNS_AGAIN},
    {EAI_BADFLAGS, VORN_E_DNS_BAD_FLAGS},
    {EAI_FAIL, VORN_E_DNS_FAIL},
    {EAI_FAMILY, VORN_E_DNS_FAMILY},
    {EAI_MEMORY, VORN_E_DNS_MEMORY},
    {EAI_SERVICE, VORN_E_DNS_SERVICE},
    {EAI_SOCKTYPE, VORN_E_DNS_SOCKET_TYPE},
    {EAI_ADDRFAMILY, VORN_E_DNS_ADDRESS_FAMILY},
    {EAI_NODATA, VORN_E_DNS_NO_DATA},
    {EAI_SYSTEM, VORN_E_DNS_SYSTEM},
};

// EAI_NONAME passes like a success, and without an answer the loop in Lookup appends nothing.
void ValidateResult(int status) {
  if (status == 0 || status == EAI_NONAME) return;
  for (const auto& [error, code] : kResolverErrors) {
    if (status == error) Raise(code);
  }
  Raise(VORN_E_DNS_OTHER);
}

}  // namespace

void DnsClient::Lookup(const char* name, std::vector<std::uint32_t>& addresses, bool clear) const {
  VerifyPointer(name);
  if (clear) addresses.clear();

  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may return an address once per type, which would give
  // duplicates here.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* first = nullptr;
  const int status = getaddrinfo(name, nullptr, &hints, &first);
  // Owns the list before anything below can raise, so every way out frees it.
  const SimpleAutoPtr<addrinfo, freeaddrinfo> answer(first);
  ValidateResult(status);

  for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
    if (VerifyPointer(entry->ai_addr)->sa_family != AF_INET) continue;
    addresses.push_back(
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr));
  }
}

void DnsClient::Lookup(const char* name, std::vector<std::string>& texts, bool clear) const {
  VerifyPointer(name);
  if (clear) texts.clear();
}

}  // namespace ZazeDovo::Engine::Dns

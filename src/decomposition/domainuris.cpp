#include "decomposition/domainuris.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "decomposition/domains.h"
#include "decomposition/rulesetsettings.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// Each URI under the domain that the pattern picks out of it, in lower case. The URIs lie in the
// block that the parent keeps, and so this node too. A page can have a million domains, so they
// are grouped in one list of views rather than in a map of lists.
VariantMap GetDomainUris(const Lines& uris, const Regex& tlds) {
  struct Found {
    std::string_view domain;  // In the URI, in its own case.
    std::size_t uri;
  };
  std::vector<Found> found;
  PcreRefMatchesImpl match;
  for (std::size_t index = 0; index < uris.size(); ++index) {
    if (!Ree::FindRef(QzString::Refer(uris[index]), tlds, match)) continue;
    if (match.size() != 2) Raise(VORN_E_UNEXPECTED);
    found.push_back({match[1], index});
  }
  const auto compare = [](std::string_view a, std::string_view b) {
    return Common::Type::CompareSigned<char>(a, b, /*ignoreCase=*/true);
  };
  // The URIs of a domain stay in their order.
  std::ranges::stable_sort(
      found, [&](std::string_view a, std::string_view b) { return compare(a, b) < 0; },
      &Found::domain);
  VariantMap domains;
  for (auto group = found.begin(); group != found.end();) {
    const auto end = std::find_if(group, found.end(), [&](const Found& other) {
      return compare(other.domain, group->domain) != 0;
    });
    domains.emplace_hint(
        domains.end(), QzString(Ascii::ToLower(group->domain)),
        Lines(end - group, [&, next = group]() mutable { return uris[(next++)->uri]; }));
    group = end;
  }
  return domains;
}

}  // namespace

std::shared_ptr<DomainUris> DomainUris::Create(const Parent& parent) {
  auto node = CreateImpl<DomainUris>(parent);
  node->TraceContents();
  return node;
}

DomainUris::DomainUris(const Parent& parent) : DecompositionNode(parent) {
  const auto uris = GetParent();
  const Variant* setting = VerifyPointer(FindSetting(uris->GetRuleSet(), "tlds"));
  const Regex& tlds = *VerifyPointer(setting->Get<std::shared_ptr<Regex>>());
  m_data = GetDomainUris(uris->GetData().Get<Lines>(), tlds);
}

void DomainUris::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::Domains) Domains::Create(weak_from_this());
}

}  // namespace ZazeDovo::Engine::DecompositionTree

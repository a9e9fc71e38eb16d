#include "decomposition/domainuris.h"

#include <map>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "decomposition/domains.h"
#include "decomposition/rulesetsettings.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// The URIs lie in the block that the parent keeps, and so this node too.
VariantMap GetDomainUris(const Lines& uris, const Regex& tlds) {
  std::map<QzString, std::vector<std::string_view>, SignedLess> grouped;
  PcreRefMatchesImpl match;
  for (const std::string_view uri : uris) {
    if (!Ree::FindRef(QzString::Refer(uri), tlds, match)) continue;
    if (match.size() != 2) Raise(VORN_E_UNEXPECTED);
    grouped[QzString(Ascii::ToLower(match[1]))].push_back(uri);
  }
  VariantMap domains;
  for (auto& [domain, domainUris] : grouped) {
    domains.emplace_hint(domains.end(), domain, Lines(domainUris));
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

#include "decomposition/domainuris.h"

#include "common/ascii.h"
#include "decomposition/domains.h"
#include "decomposition/rulesetsettings.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

VariantMap GetDomainUris(const VariantList& uris, const Regex& tlds) {
  VariantMap domains;
  PcreRefMatchesImpl match;
  for (const Variant& uri : uris) {
    if (!Ree::FindRef(uri.Get<QzString>(), tlds, match)) continue;
    if (match.size() != 2) Raise(VORN_E_UNEXPECTED);
    const auto entry = domains.try_emplace(Ascii::ToLower(match[1]), VariantList()).first;
    entry->second.Get<VariantList>().push_back(uri);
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
  m_data = GetDomainUris(uris->GetData().Get<VariantList>(), tlds);
}

void DomainUris::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::Domains) Domains::Create(weak_from_this());
}

}  // namespace ZazeDovo::Engine::DecompositionTree

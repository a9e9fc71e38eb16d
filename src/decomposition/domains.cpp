#include "decomposition/domains.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<Domains> Domains::Create(const Parent& parent) {
  auto node = CreateImpl<Domains>(parent);
  node->TraceContents();
  return node;
}

Domains::Domains(const Parent& parent) : DecompositionNode(parent) {
  const auto domainUris = GetParent();
  StringSet domains;
  for (const auto& [domain, uris] : domainUris->GetData().Get<VariantMap>()) {
    domains.insert(domains.end(), QzString::Copy(domain));
  }
  m_data = std::move(domains);
}

}  // namespace ZazeDovo::Engine::DecompositionTree

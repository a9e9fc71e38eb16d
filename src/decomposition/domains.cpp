/*
 * Turns the keys of the parent's map into a sorted list, filled during construction and then
 * traced.
 */
#include "decomposition/domains.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<Domains> Domains::Create(const Parent& parent) {
  auto node = CreateImpl<Domains>(parent);
  node->TraceContents();
  return node;
}

Domains::Domains(const Parent& parent) : DecompositionNode(parent) {
  const auto domainUris = GetParent();
  const auto& uris = domainUris->GetData().Get<VariantMap>();
  std::vector<QzString> domains;
  domains.reserve(uris.size());
  // The keys are copied because a node's data never refers into another node's data.
  for (const auto& entry : uris) domains.push_back(QzString::Copy(entry.first));
  m_data = SortedStrings(std::move(domains));
}

}  // namespace ZazeDovo::Engine::DecompositionTree

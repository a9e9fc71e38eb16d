#include "support/messagetree.h"

#include <algorithm>
#include <iterator>

#include "decomposition/rawmimenode.h"

namespace ZazeDovo::Engine {

MessageTree::MessageTree(std::string_view message,
                         std::shared_ptr<const RuleSet::LoadedRuleSet> ruleSet,
                         std::shared_ptr<DecompositionTree::NodeData> connectionData)
    : m_ruleSet(std::move(ruleSet)),
      m_root(
          DecompositionTree::RawMIMENode::Create(message, m_ruleSet, std::move(connectionData))) {}

std::vector<MessageTree::Node> MessageTree::All(Path path) const {
  std::vector<Node> nodes = {m_root};
  for (const auto kind : path) {
    std::vector<Node> children;
    for (const Node& node : nodes) {
      std::ranges::copy(node->GetChildren(kind), std::back_inserter(children));
    }
    nodes = std::move(children);
  }
  return nodes;
}

}  // namespace ZazeDovo::Engine

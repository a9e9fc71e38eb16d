#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine {

// The decomposition tree of one message.
class MessageTree final {
 public:
  using Node = std::shared_ptr<DecompositionTree::DecompositionNode>;
  using Path = std::initializer_list<DecompositionTree::NodeType::NODE_TYPE>;

  // Nodes that read a rule set's configuration need one: see RuleSetFolder.
  explicit MessageTree(std::string_view message,
                       std::shared_ptr<const RuleSet::LoadedRuleSet> ruleSet = nullptr,
                       std::shared_ptr<DecompositionTree::NodeData> connectionData = nullptr);

  const Node& GetRoot() const { return m_root; }

  // Every node that these kinds lead to from the root, in order: All({RawBody, Body, Uris}).
  std::vector<Node> All(Path path) const;

  // The first of them; throws std::out_of_range if there is none.
  Node First(Path path) const { return All(path).at(0); }

 private:
  std::shared_ptr<const RuleSet::LoadedRuleSet> m_ruleSet;
  Node m_root;
};

}  // namespace ZazeDovo::Engine

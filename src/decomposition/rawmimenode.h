#pragma once

#include <memory>
#include <string_view>

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The root of a tree. Its data is the message without any carriage return. That text, and every
// entity and view of the parsed message, live as long as any node of the tree.
class RawMIMENode final : public DecompositionNode {
 public:
  // Copies the message. It does not keep the rule set alive; `connectionData` may be null.
  static std::shared_ptr<RawMIMENode> Create(std::string_view message,
                                             std::weak_ptr<const RuleSet::LoadedRuleSet> ruleSet,
                                             std::shared_ptr<NodeData> connectionData);

  RawMIMENode(std::string_view message, std::weak_ptr<const RuleSet::LoadedRuleSet> ruleSet,
              std::shared_ptr<NodeData> connectionData);

  // The first call parses the message.
  const Mime::Message& GetMessage() const override;
  const RuleSet::LoadedRuleSet& GetRuleSet() const override;
  std::shared_ptr<NodeData> GetConnectionData() const override { return m_connectionData; }

  const char* GetName() const override { return "RawMIMENode"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Root; }

 private:
  struct Content;

  void DecomposeTo(NodeType::NODE_TYPE kind) override;

  Content* m_content;  // Kept.
  std::weak_ptr<const RuleSet::LoadedRuleSet> m_ruleSet;
  std::shared_ptr<NodeData> m_connectionData;
};

}  // namespace ZazeDovo::Engine::DecompositionTree

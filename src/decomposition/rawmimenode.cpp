/*
 * Owns the message text and its parsed form for the whole tree, and makes the header and body
 * nodes below the root. The constructor stores the cleaned text, and parsing waits until a node
 * first calls GetMessage.
 */
#include "decomposition/rawmimenode.h"

#include <optional>

#include "common/ascii.h"
#include "decomposition/rawmimebody.h"
#include "decomposition/rawmimeheader.h"
#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The text stands before the message that is parsed from it, so it is destroyed after it.
struct RawMIMENode::Content {
  std::string text;
  std::optional<Mime::Message> message;
};

std::shared_ptr<RawMIMENode> RawMIMENode::Create(
    std::string_view message, std::weak_ptr<const RuleSet::LoadedRuleSet> ruleSet,
    std::shared_ptr<NodeData> connectionData) {
  return std::make_shared<RawMIMENode>(message, std::move(ruleSet), std::move(connectionData));
}

RawMIMENode::RawMIMENode(std::string_view message,
                         std::weak_ptr<const RuleSet::LoadedRuleSet> ruleSet,
                         std::shared_ptr<NodeData> connectionData)
    : m_content(&Keep<Content>()),
      m_ruleSet(std::move(ruleSet)),
      m_connectionData(std::move(connectionData)) {
  // Lone carriage returns go too: rules and published digests count on never seeing one.
  m_content->text = Ascii::ReplaceAll(message, "\r", "");
  // Refers to the stored text, which must not change from here on.
  m_data = QzString::Refer(m_content->text);
  TraceContents();  // Never writes the root, but rejects a malformed setting.
}

const Mime::Message& RawMIMENode::GetMessage() const {
  // The pointer's target is not const, so this const method can fill in the message once.
  if (!m_content->message) m_content->message.emplace(m_content->text, Mime::BoundaryBreak::Keep);
  return *m_content->message;
}

const RuleSet::LoadedRuleSet& RawMIMENode::GetRuleSet() const {
  // The lock ends with this statement, so something else must hold the rule set while the
  // reference is in use.
  return *VerifyPointer(m_ruleSet.lock());
}

void RawMIMENode::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::RawHeaders) RawMIMEHeader::Create(weak_from_this());
  if (kind == NodeType::RawBody) RawMIMEBody::Create(weak_from_this());
}

}  // namespace ZazeDovo::Engine::DecompositionTree

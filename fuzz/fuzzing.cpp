/*
 * Holds what the fuzz targets, the tree printer and the seed writer share. The walk over a node
 * tree hands a node to the caller before it asks for the children, and reports a failed request
 * for them through a second callback. The patch input is both written and read here, so the two
 * functions must change together. The settings, connection data and key are constants, so they do
 * not vary between runs.
 */
#include "fuzzing.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/numeric.h"
#include "common/trace.h"
#include "decomposition/binaryattachmentnode.h"
#include "decomposition/headermap.h"
#include "obfusign/obfuscatorkey.h"

namespace ZazeDovo::Engine::Fuzzing {
namespace {

using DecompositionTree::DecompositionNode;
using DecompositionTree::NodeType;

void BuildBelow(const std::shared_ptr<DecompositionNode>& node, const std::string& path,
                const NodeVisitor& visit, const FailureVisitor& fail) {
  // An exception from the visitor is not caught at this level: it reaches the parent's loop, which
  // reports it under the parent's path and skips the remaining siblings of that kind. At the root
  // it reaches the caller.
  visit(*node, path);
  if (node->GetType() == NodeType::BinaryAttachment) {
    try {
      DecompositionTree::BinaryAttachmentNode::DecodeAll(node);
    } catch (const std::exception& error) {
      fail(path, NodeType::BinaryAttachment, error);
    }
  }
  for (int kind = NodeType::RawHeaders; kind <= NodeType::ConnectionPoint; ++kind) {
    try {
      for (const auto& child : node->GetChildren(static_cast<NodeType::NODE_TYPE>(kind))) {
        BuildBelow(child, path + '/' + child->GetName(), visit, fail);
      }
    } catch (const std::exception& error) {
      fail(path, kind, error);
    }
  }
}

}  // namespace

std::string ReadAll(const Variant& value) {
  TraceLine line;
  line << VEWS{value};
  return std::string(line.GetText());
}

const char* const kNodeSettings = R"lua(
  config = {
    tlds = Regex.new[[(?i)^https?://(?:[^/?#]*[.@])?([a-z0-9-]+\.[a-z]+)(?:[:/?#]|$)]],
    redirectors = {Regex.new[[(?i)^https?://[^/]*/(?:url|redirect)\?(?:q|u)=(.*)]]},
  }
)lua";

std::shared_ptr<DecompositionTree::NodeData> MakeConnectionData() {
  using namespace DecompositionTree;
  return std::make_shared<NodeData>(VariantMap{
      {QzString::Refer(kHeloKey), "mail.example.org"},
      {QzString::Refer(kEnvelopeFromKey), "sender@example.org"},
      {QzString::Refer(kEnvelopeToKey), "one@example.com, two@example.com"},
      {QzString::Refer(kSmtpRawKey),
       "HELO mail.example.org\r\nMAIL FROM: <sender@example.org>\r\nX-Seen: 1:2\r\n"},
  });
}

void BuildAllNodes(const std::shared_ptr<DecompositionNode>& root, const NodeVisitor& visit,
                   const FailureVisitor& fail) {
  BuildBelow(root, root->GetName(), visit, fail);
}

PatchInput SplitPatchInput(std::string_view input) {
  if (input.size() < sizeof(WORD)) return {"", input};
  const std::string_view rest = input.substr(sizeof(WORD));
  // The stated length may exceed what follows: after the bytes 5 and 0, "abc" leaves three bytes,
  // so the source is "abc" and the diff is empty.
  const std::size_t sourceSize = std::min<std::size_t>(ReadLittleEndian<WORD>(input), rest.size());
  return {rest.substr(0, sourceSize), rest.substr(sourceSize)};
}

std::string JoinPatchInput(std::string_view source, std::string_view diff) {
  std::string input;
  // The field has two bytes, so a source can have at most 65535.
  AppendLittleEndian(input, Narrow<WORD>(source.size()));
  return input.append(source).append(diff);
}

const Obfusign::ObfuscatorKey& GetHiddenFileKey() {
  // The seeds must be written again when this key changes, since the target shows them with it.
  static const Obfusign::ObfuscatorKey key("twenty bytes of key.", true);
  return key;
}

}  // namespace ZazeDovo::Engine::Fuzzing

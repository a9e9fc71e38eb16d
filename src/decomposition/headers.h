#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::Mime {
class AddressList;
struct Field;
}  // namespace ZazeDovo::Engine::Mime

namespace ZazeDovo::Engine::DecompositionTree {

// A map from each field's lower-case name to its unfolded text; a line feed joins repeated fields.
// In subjects and address lists the encoded words are decoded, each to its own character set, and
// "NAME:raw" has the text as it was. The envelope and the HELO name come from the connection data,
// under their mixed-case keys.
class Headers : public DecompositionNode {
 public:
  static std::shared_ptr<Headers> Create(const Parent& parent);

  explicit Headers(const Parent& parent) : DecompositionNode(parent) {}

  const char* GetName() const override { return "Headers"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Headers; }

 protected:
  // Fills the map and traces it.
  void InsertHeaders();

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;

  // A field's value, or nothing where its unfolded text will do.
  std::optional<std::string> Format(const Mime::Field& field) const;
  virtual std::optional<std::string> FormatText(std::string_view text) const;
  virtual std::optional<std::string> FormatAddresses(const Mime::AddressList& list) const;
};

}  // namespace ZazeDovo::Engine::DecompositionTree

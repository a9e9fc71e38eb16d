#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The set of the character sets that a text body declares, in its Content-Type (`fieldCharset`,
// which may be empty) or in its text. Names are in upper case and without "-", "_" and ".".
class UsedCharset final : public DecompositionNode {
 public:
  static std::shared_ptr<UsedCharset> Create(const Parent& parent, std::string_view fieldCharset);
  UsedCharset(const Parent& parent, std::string_view fieldCharset);

  const char* GetName() const override { return "UsedCharset"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::UsedCharset; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree

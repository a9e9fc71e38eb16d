#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The base of the nodes whose data is a text that is offered as a line list too. The lines refer
// to that text, so it must be kept: see Keep.
class DecomposeToMLNode : public DecompositionNode {
 protected:
  explicit DecomposeToMLNode(const Parent& parent) : DecompositionNode(parent) {}
  DecomposeToMLNode(const Parent& parent, std::string_view keptText);

  void DecomposeTo(NodeType::NODE_TYPE kind) override;
};

// The text before the first boundary line of a multipart message. It is never traced.
class Preamble final : public DecomposeToMLNode {
 public:
  Preamble(const Parent& parent, std::string_view text) : DecomposeToMLNode(parent, text) {}

  const char* GetName() const override { return "Preamble"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Preamble; }
};

// The text after the closing boundary line of a multipart message. It is never traced.
class Epilogue final : public DecomposeToMLNode {
 public:
  Epilogue(const Parent& parent, std::string_view text) : DecomposeToMLNode(parent, text) {}

  const char* GetName() const override { return "Epilogue"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Epilogue; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree

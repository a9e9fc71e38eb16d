#pragma once

#include "decomposition/textbody.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The text body of a leaf whose subtype is not "html".
class PlainBody : public TextBody {
 public:
  static std::shared_ptr<PlainBody> Create(const Parent& parent, const Mime::Entity& entity);
  PlainBody(const Parent& parent, const Mime::Entity& entity) : TextBody(parent, entity) {}

  const char* GetName() const override { return "PlainBody"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Body; }

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
};

}  // namespace ZazeDovo::Engine::DecompositionTree

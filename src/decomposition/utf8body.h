#pragma once

#include "decomposition/htmlbody.h"
#include "decomposition/plainbody.h"

namespace ZazeDovo::Engine::DecompositionTree {

// A PlainBody or HtmlBody whose text is converted to UTF-8 from the character set that its
// Content-Type names. Without one nothing is converted, whatever the text itself declares. The
// boundary line and the header block never are.
template <class T>
class UTF8Body final : public T {
 public:
  static std::shared_ptr<UTF8Body> Create(const DecompositionNode::Parent& parent,
                                          const Mime::Entity& entity);
  using T::T;

  const char* GetName() const override { return "UTF8Body"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::UTF8Body; }

 private:
  QzString DecodeBody() const override;
};

extern template class UTF8Body<PlainBody>;
extern template class UTF8Body<HtmlBody>;

}  // namespace ZazeDovo::Engine::DecompositionTree

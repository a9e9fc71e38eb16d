#pragma once

#include "decomposition/textbody.h"

namespace ZazeDovo::Engine::Html {
class ParseResult;
}

namespace ZazeDovo::Engine::DecompositionTree {

// The text body of a leaf whose subtype is "html". The data keeps the markup; the children that
// need the page parsed share one parse.
class HtmlBody : public TextBody {
 public:
  static std::shared_ptr<HtmlBody> Create(const Parent& parent, const Mime::Entity& entity);
  HtmlBody(const Parent& parent, const Mime::Entity& entity) : TextBody(parent, entity) {}

  const char* GetName() const override { return "HtmlBody"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Body; }

 protected:
  // Traces the node too, so its UTF-8 form shows twice.
  void SetData() override;

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
  Html::ParseResult& GetPage();

  Html::ParseResult* m_page = nullptr;  // Kept once parsed.
};

}  // namespace ZazeDovo::Engine::DecompositionTree

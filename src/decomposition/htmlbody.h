#pragma once

#include "decomposition/textbody.h"
#include "decomposition/uris.h"
#include "html/parseresult.h"

namespace ZazeDovo::Engine::DecompositionTree {

// What the children of an HTML body are made from: the parse of its page, and the URI list made
// from that and the body's text.
struct HtmlPage {
  Html::ParseResult parse;
  std::unique_ptr<const UriList> uris;  // Null when the list is empty.
  bool urisMade = false;
  bool textNormalised = false;  // Its visible text, where it lies.
};

// The text body of a leaf whose subtype is "html". The data keeps the markup; the children that
// need the page parsed share one parse.
class HtmlBody : public TextBody {
 public:
  static std::shared_ptr<HtmlBody> Create(const Parent& parent, const Mime::Entity& entity);
  HtmlBody(const Parent& parent, const Mime::Entity& entity) : TextBody(parent, entity) {}

  const char* GetName() const override { return "HtmlBody"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Body; }

  // A leaf has a body and a UTF-8 body. When their texts are the same, so are their children,
  // which are then made from one page, parsed once. A body that has a page keeps it.
  void SharePageWith(HtmlBody& twin);

 protected:
  // Traces the node too, so its UTF-8 form shows twice.
  void SetData() override;

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
  HtmlPage& GetPage();

  HtmlPage* m_page = nullptr;  // Kept, by this body or its twin, and parsed on first use.
};

}  // namespace ZazeDovo::Engine::DecompositionTree

#include "decomposition/htmlbody.h"

#include "decomposition/htmlhistory.h"
#include "decomposition/parsedbody.h"
#include "decomposition/uris.h"
#include "html/parser.h"
#include "html/parseresult.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<HtmlBody> HtmlBody::Create(const Parent& parent, const Mime::Entity& entity) {
  auto node = CreateImpl<HtmlBody>(parent, entity);
  node->SetData();
  return node;
}

void HtmlBody::SetData() {
  TextBody::SetData();
  TraceContents();
}

void HtmlBody::DecomposeTo(NodeType::NODE_TYPE kind) {
  switch (kind) {
    case NodeType::HtmlHistoryTags:
      HtmlHistoryTags::Create(weak_from_this(), GetPage());
      break;
    case NodeType::HtmlHistoryTagsAttr:
      HtmlHistoryTagsAttr::Create(weak_from_this(), GetPage());
      break;
    case NodeType::ParsedBody:
      ParsedBodyHtml::Create(weak_from_this(), GetPage(), GetBodyText());
      break;
    case NodeType::Uris:
      HtmlUris::Create(weak_from_this(), GetPage());
      // The kind is built once, and nothing else reads the links.
      GetPage().ReleaseUris();
      break;
    default:
      TextBody::DecomposeTo(kind);
  }
}

Html::ParseResult& HtmlBody::GetPage() {
  if (!m_page) {
    auto& page = Keep<Html::ParseResult>();
    Html::Parser::Parse(page, GetBodyText());
    m_page = &page;
  }
  return *m_page;
}

}  // namespace ZazeDovo::Engine::DecompositionTree

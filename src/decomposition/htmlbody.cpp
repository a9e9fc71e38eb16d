/*
 * Makes the children of an HTML body from one page, which is parsed when the first of them needs
 * it. SetData runs after construction; DecomposeTo gets the page through GetPage and leaves other
 * kinds to TextBody.
 */
#include "decomposition/htmlbody.h"

#include "decomposition/htmlhistory.h"
#include "decomposition/parsedbody.h"
#include "decomposition/uris.h"
#include "html/parser.h"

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
      // GetPage runs before Create is entered, so the page is kept before the child exists and the
      // child keeps it too.
      HtmlHistoryTags::Create(weak_from_this(), GetPage().parse);
      break;
    case NodeType::HtmlHistoryTagsAttr:
      HtmlHistoryTagsAttr::Create(weak_from_this(), GetPage().parse);
      break;
    case NodeType::ParsedBody:
      ParsedBodyHtml::Create(weak_from_this(), GetPage(), GetBodyText());
      break;
    case NodeType::Uris:
      HtmlUris::Create(weak_from_this(), GetPage());
      break;
    default:
      TextBody::DecomposeTo(kind);
  }
}

void HtmlBody::SharePageWith(HtmlBody& twin) {
  if (m_page || &twin.GetEntity() != &GetEntity() || twin.GetText() != GetText()) return;
  if (!twin.m_page) twin.m_page = &twin.Keep<HtmlPage>();
  // Without this share, m_page could dangle once the twin and its children are gone.
  KeepWhatIsKeptBy(twin);
  m_page = twin.m_page;
}

HtmlPage& HtmlBody::GetPage() {
  if (!m_page) m_page = &Keep<HtmlPage>();
  if (!m_page->parse.IsParsed()) Html::Parser::Parse(m_page->parse, GetBodyText());
  return *m_page;
}

}  // namespace ZazeDovo::Engine::DecompositionTree

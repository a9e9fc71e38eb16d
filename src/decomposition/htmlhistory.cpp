/*
 * Passes one of the two histories of an HTML page to the base class for each kind of node; Create
 * then traces the finished node.
 */
#include "decomposition/htmlhistory.h"

#include "html/parseresult.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<HtmlHistoryTags> HtmlHistoryTags::Create(const Parent& parent,
                                                         const Html::ParseResult& page) {
  auto node = CreateImpl<HtmlHistoryTags>(parent, page);
  node->TraceContents();
  return node;
}

// The page must be parsed by now; HtmlBody::GetPage sees to that.
HtmlHistoryTags::HtmlHistoryTags(const Parent& parent, const Html::ParseResult& page)
    : DecomposeToMLNode(parent, page.GetTagHistory()) {}

std::shared_ptr<HtmlHistoryTagsAttr> HtmlHistoryTagsAttr::Create(const Parent& parent,
                                                                 const Html::ParseResult& page) {
  auto node = CreateImpl<HtmlHistoryTagsAttr>(parent, page);
  node->TraceContents();
  return node;
}

// Reads the same page as HtmlHistoryTags, so a body asked for both kinds parses once.
HtmlHistoryTagsAttr::HtmlHistoryTagsAttr(const Parent& parent, const Html::ParseResult& page)
    : DecomposeToMLNode(parent, page.GetAttrHistory()) {}

}  // namespace ZazeDovo::Engine::DecompositionTree

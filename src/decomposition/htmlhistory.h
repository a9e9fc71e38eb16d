#pragma once

#include "decomposition/decomposetomlnode.h"

namespace ZazeDovo::Engine::Html {
class ParseResult;
}

namespace ZazeDovo::Engine::DecompositionTree {

// The tags of an HTML page, line by line. The parent has kept `page`.
class HtmlHistoryTags final : public DecomposeToMLNode {
 public:
  static std::shared_ptr<HtmlHistoryTags> Create(const Parent& parent,
                                                 const Html::ParseResult& page);
  HtmlHistoryTags(const Parent& parent, const Html::ParseResult& page);

  const char* GetName() const override { return "HtmlHistoryTags"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::HtmlHistoryTags; }
};

// The same, with the attributes of each tag.
class HtmlHistoryTagsAttr final : public DecomposeToMLNode {
 public:
  static std::shared_ptr<HtmlHistoryTagsAttr> Create(const Parent& parent,
                                                     const Html::ParseResult& page);
  HtmlHistoryTagsAttr(const Parent& parent, const Html::ParseResult& page);

  const char* GetName() const override { return "HtmlHistoryTagsAttr"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::HtmlHistoryTagsAttr; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree

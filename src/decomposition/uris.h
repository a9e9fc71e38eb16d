#pragma once

#include "common/uridecoder.h"
#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::Html {
class ParseResult;
}

namespace ZazeDovo::Engine::DecompositionTree {

// The sorted list of the URIs in the parent's text, in all their decoded forms. The patterns of
// the rule set's list "redirectors" add the targets of redirecting URIs.
class Uris : public DecompositionNode {
 public:
  static std::shared_ptr<Uris> Create(const Parent& parent);
  explicit Uris(const Parent& parent) : DecompositionNode(parent) {}

  const char* GetName() const final { return "Uris"; }
  NodeType::NODE_TYPE GetType() const final { return NodeType::Uris; }

 protected:
  // They borrow from the rule set.
  UriDOpts GetOptions() const;

  // Lists what the decoder already holds together with the URIs of the text.
  void SetData(UriDecoder& decoder, const UriDOpts& options);

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) final;
};

// Adds the links of an HTML page. The page's base address completes every relative URI.
class HtmlUris final : public Uris {
 public:
  static std::shared_ptr<HtmlUris> Create(const Parent& parent, const Html::ParseResult& page);
  using Uris::Uris;

 private:
  void SetData(const Html::ParseResult& page);
};

}  // namespace ZazeDovo::Engine::DecompositionTree

#pragma once

#include "common/uridecoder.h"
#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

struct HtmlPage;

// URIs in one block: their texts run together, and the size of each.
struct UriList {
  std::string texts;
  std::vector<std::size_t> sizes;

  // Views of the URIs in `block`, which holds the texts as `texts` does.
  Lines Split(std::string_view block) const;
};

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

  // What the decoder already holds together with the URIs of the parent's text.
  UriList Find(UriDecoder& decoder, const UriDOpts& options) const;

 private:
  void SetData(UriDecoder& decoder, const UriDOpts& options);

  void DecomposeTo(NodeType::NODE_TYPE kind) final;
};

// Adds the links of an HTML page. The page's base address completes every relative URI.
class HtmlUris final : public Uris {
 public:
  static std::shared_ptr<HtmlUris> Create(const Parent& parent, HtmlPage& page);
  using Uris::Uris;

 private:
  void SetData(HtmlPage& page);
};

}  // namespace ZazeDovo::Engine::DecompositionTree

#pragma once

#include <cstddef>
#include <span>

#include "decomposition/decomposetomlnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

struct HtmlPage;

// A body's text with each run of white space turned into one space, or into an empty line when the
// run holds two line feeds or more. A run at the end is dropped; one at the start is not.
class ParsedBody : public DecomposeToMLNode {
 public:
  ParsedBody(const Parent& parent, std::string_view text);
  // Refers to a text that is normalised already.
  struct Normalised {
    std::string_view text;
  };
  ParsedBody(const Parent& parent, Normalised text);

  NodeType::NODE_TYPE GetType() const final { return NodeType::ParsedBody; }

 protected:
  // Gives the size of the text that it leaves.
  static std::size_t NormaliseWhitespace(std::span<char> text);
};

class ParsedBodyPlain final : public ParsedBody {
 public:
  static std::shared_ptr<ParsedBodyPlain> Create(const Parent& parent, std::string_view text);
  using ParsedBody::ParsedBody;

  const char* GetName() const override { return "ParsedBodyPlain"; }
};

// Made from the visible text of a page or, when it has none, from its markup.
class ParsedBodyHtml final : public ParsedBody {
 public:
  static std::shared_ptr<ParsedBodyHtml> Create(const Parent& parent, HtmlPage& page,
                                                std::string_view markup);
  using ParsedBody::ParsedBody;

  const char* GetName() const override { return "ParsedBodyHtml"; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree

#pragma once

#include <string_view>
#include <vector>

// The pieces of a document, as they were written. All views point into the document.
namespace ZazeDovo::Engine::Html {

struct Attr {
  std::string_view name;
  std::string_view value;  // Without its quotes; empty when there is none.
};

using Attrs = std::vector<Attr>;

struct Tag {
  enum class Kind { Start, End };

  Kind kind = Kind::Start;
  std::string_view name;
  Attrs attrs;  // An end tag has none.
};

}  // namespace ZazeDovo::Engine::Html

#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The pieces of a document, as they were written. All views point into the document.
namespace ZazeDovo::Engine::Html {

// Where an attribute's name and value lie, counted from the start of its tag's name: half the
// size of two views, for one tag may have millions of attributes. The tag reads them.
struct Attr {
  std::uint32_t name = 0;
  std::uint32_t nameSize = 0;
  std::uint32_t value = 0;
  std::uint32_t valueSize = 0;  // Without its quotes; empty when there is none.
};

using Attrs = std::vector<Attr>;

struct Tag {
  enum class Kind { Start, End };

  std::string_view NameOf(const Attr& attr) const {
    return {name.data() + attr.name, attr.nameSize};
  }
  std::string_view ValueOf(const Attr& attr) const {
    return {name.data() + attr.value, attr.valueSize};
  }

  Kind kind = Kind::Start;
  std::string_view name;
  Attrs attrs;  // An end tag has none.
};

}  // namespace ZazeDovo::Engine::Html

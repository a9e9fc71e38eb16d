#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Html {

struct LinkAttr {
  std::string_view name;  // Empty when the tag has none.
  bool isBase = false;    // Its value is also the document's base reference.
};

// The one attribute that holds a link in tags of this name, of whatever case.
LinkAttr GetLinkAttr(std::string_view tagName);

// What a base reference puts before relative links: itself, cut back to its folder when it ends in
// a file name with an extension. Nothing unless it is an absolute ftp, http or https URI.
std::optional<std::string> MakeBaseUri(std::string_view reference);

}  // namespace ZazeDovo::Engine::Html

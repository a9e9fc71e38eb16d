#pragma once

#include "html/tag.h"

namespace ZazeDovo::Engine::Html {

// Puts the attributes of the tag into the order in which rules see them: by name as written, with
// bytes compared as signed, and of equal names the last written first. Takes time linear in the
// bytes of the names.
void SortAttrs(Tag& tag);

}  // namespace ZazeDovo::Engine::Html

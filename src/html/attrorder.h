#pragma once

#include "html/tag.h"

namespace ZazeDovo::Engine::Html {

// Puts the attributes of one tag into the order in which rules see them: by name as written, with
// bytes compared as signed, and of equal names the last written first. The names point into one
// document in the order written. Takes time linear in the bytes of the names.
void SortAttrs(Attrs& attrs);

}  // namespace ZazeDovo::Engine::Html

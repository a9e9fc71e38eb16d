#pragma once

#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Html {

// Appends `input` to `output` with its character references decoded, once. A reference is a key
// of the entity map, or a number of up to three decimal or two hexadecimal digits, which gives one
// byte. Everything else stays as it was written.
void ResolveHTMLEntities(std::string_view input, std::string& output);

}  // namespace ZazeDovo::Engine::Html

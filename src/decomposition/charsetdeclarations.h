#pragma once

#include <string_view>
#include <vector>

namespace ZazeDovo::Engine::DecompositionTree {

// The names that XML declarations and HTML meta elements in `text` declare, in text order. It
// takes linear time and finds what this pattern finds, where "." is any byte and S is [\s'"]:
//
//   <(?:\?xml(?=.*?version.*?(?i:encoding).*?\?>)|(?i:meta(?=.*?charset.*?>)))
//   \s.*?(?i:charset|encoding)\s*=S*([^S]+)S.*?>
//
// So a match may leave its tag, and a name without quotes runs past ">". Rules rely on both.
std::vector<std::string_view> FindCharsetDeclarations(std::string_view text);

}  // namespace ZazeDovo::Engine::DecompositionTree

/*
 * Takes words off the front of a text until NextArgument finds none, and splits each at its first
 * "=" into a name and a value for the map.
 */
#include "engineinterface/endpointoptions.h"

#include <optional>

#include "common/ascii.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

// Removes the first word from `text`. A quote counts only at the start of a word.
std::optional<std::string_view> NextArgument(std::string_view& text) {
  const std::string_view rest = Ascii::TrimLeft(text, Ascii::IsSpaceOrVerticalTab);
  if (rest.empty()) return std::nullopt;
  if (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    if (close == rest.npos || close == 1) return std::nullopt;
    // No blank is needed after the closing quote: "a"b gives the words a and b.
    text = rest.substr(close + 1);
    return rest.substr(1, close - 1);
  }
  text = Ascii::TrimLeft(rest, [](char c) { return !Ascii::IsSpaceOrVerticalTab(c); });
  return rest.substr(0, rest.size() - text.size());
}

}  // namespace

EndpointOptions ParseEndpointOptions(std::string_view text) {
  EndpointOptions options;
  while (const auto argument = NextArgument(text)) {
    // Strips every leading dash, so -name and --name are one option.
    const std::string_view word = Ascii::TrimLeft(*argument, [](char c) { return c == '-'; });
    const std::size_t equals = word.find('=');
    // A word that begins with "=" is kept whole: =x gives the name "=x" with an empty value.
    if (equals == word.npos || equals == 0) {
      options.emplace(word, "");
    } else {
      options.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
  }
  return options;
}

}  // namespace ZazeDovo::Engine::EngineInterface

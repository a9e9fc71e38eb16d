#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::EngineInterface {

using EndpointOptions = std::map<std::string, std::string, std::less<>>;

// Reads a text such as: -name=value --flag "name=a value". The first value of a name wins. Never
// fails: a quoted word that is empty or unclosed ends the text.
EndpointOptions ParseEndpointOptions(std::string_view text);

}  // namespace ZazeDovo::Engine::EngineInterface

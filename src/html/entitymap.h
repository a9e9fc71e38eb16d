#pragma once

#include <functional>
#include <map>
#include <string>

namespace ZazeDovo::Engine::Html {

// From the text between "&" and ";", in its exact case, to the bytes that it stands for.
using EntityMap = std::map<std::string, std::string, std::less<>>;

// Built by the first call. Any thread may read it.
const EntityMap& GetEntityMap();

}  // namespace ZazeDovo::Engine::Html

#include "decomposition/headermap.h"

namespace ZazeDovo::Engine::DecompositionTree {

void AddValue(VariantMap& map, QzString key, QzString value) {
  const auto [entry, isNew] = map.try_emplace(std::move(key));
  if (isNew) {
    entry->second = std::move(value);
  } else {
    entry->second.Get<QzString>().GetString().append(1, '\n').append(value.View());
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree

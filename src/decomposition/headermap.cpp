/*
 * Collects texts under keys, joining repeated ones.
 */
#include "decomposition/headermap.h"

namespace ZazeDovo::Engine::DecompositionTree {

void AddValue(VariantMap& map, QzString key, QzString value) {
  const auto [entry, isNew] = map.try_emplace(std::move(key));
  if (isNew) {
    entry->second = std::move(value);
  } else {
    // With "a" stored, adding "b" gives "a", a line feed, "b".
    QzString& joined = entry->second.Get<QzString>();
    joined.Append("\n");
    joined.Append(value);
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree

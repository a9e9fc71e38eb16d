#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ZazeDovo::Engine::Updater {

// Removes every version of a component but `keep`; without one, the component's folder too. Of a
// version with a manifest only what it lists is deleted: other files stay, with the folders above
// them. A version without one goes whole. A version that cannot be removed is traced, and any
// other failure throws.
void CleanUpComponent(const std::string& componentFolder, std::optional<std::int32_t> keep);

}  // namespace ZazeDovo::Engine::Updater

#pragma once

#include <memory>
#include <string>

namespace ZazeDovo::Engine::RuleSet {
class ComponentIndex;
}

namespace ZazeDovo::Engine::Updater {

class ComponentInfo;
class StagingFolder;
class TarManager;

// Builds the folder of the descriptor's version: the manifest and the files that it lists, each
// from the package or else from the version that the index names. The folder appears complete and
// on disk, or not at all; one that is there already is replaced. Any failure throws.
//
// The staging folder that is given back holds the replaced folder, if there was one: installing
// it again puts that back. It goes with the staging folder.
std::unique_ptr<StagingFolder> BuildComponentVersion(const RuleSet::ComponentIndex& index,
                                                     const std::string& ruleSetFolder,
                                                     const ComponentInfo& info,
                                                     const TarManager& package);

}  // namespace ZazeDovo::Engine::Updater

#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ruleset/manifestfile.h"

namespace ZazeDovo::Engine::RuleSet {
class ComponentIndex;
}

namespace ZazeDovo::Engine::Updater {

class ComponentInfo;
class StagingFolder;
class TarManager;

// The paths of the scripts that the manifest of a component's installed version lists: none when
// the index names no version, nothing when that manifest is missing or not as indexed.
using InstalledScripts = std::optional<std::set<std::string>>;

// What a version that BuildComponentVersion has built holds of the installed one.
struct BuiltVersion {
  // The replaced folder, if there was one: installing the staging folder again puts that back. It
  // goes with the staging folder.
  std::unique_ptr<StagingFolder> staging;
  RuleSet::ManifestFile manifest;
  // The files that the new manifest lists with the type and form that the installed one gave them,
  // and that were copied from the installed version as they were stored.
  std::set<std::string> takenOver;
  InstalledScripts installedScripts;
};

// Builds the folder of the descriptor's version: the manifest and the files that it lists, each
// from the package or else from the version that the index names. The folder appears complete and
// on disk, or not at all; one that is there already is replaced. Any failure throws.
BuiltVersion BuildComponentVersion(const RuleSet::ComponentIndex& index,
                                   const std::string& ruleSetFolder, const ComponentInfo& info,
                                   const TarManager& package);

InstalledScripts FindInstalledScripts(const RuleSet::ComponentIndex& index,
                                      const std::string& component);

}  // namespace ZazeDovo::Engine::Updater

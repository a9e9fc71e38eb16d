#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/mappedfile.h"
#include "updater/componenterror.h"

namespace ZazeDovo::Engine::RuleSet {
class ComponentIndex;
}

namespace ZazeDovo::Engine::Updater {

class SharedCounter;

// Keeps the files of the current rule set mapped, and owns the shared counter that tells scanning
// processes its revision. Used by one thread at a time.
//
// A component that fails is reported with VORN_E_RULESET_LOAD, unless the callback is empty, and
// the others go on. Any other failure, such as a missing index file, raises that code.
class RuleSetServer final {
 public:
  // Opens every file and compares it with its manifest's checksum. Holds and publishes nothing.
  static void Check(const RuleSet::ComponentIndex& index, const ComponentErrorCallback& onError);

  // Makes the counter at the index's revision, or takes over the one in place with its value; the
  // counter's own failures pass on.
  RuleSetServer(const RuleSet::ComponentIndex& index, const ComponentErrorCallback& onError);
  ~RuleSetServer();

  // Maps the components whose version has changed, then raises the counter by exactly one, or
  // makes it again at the index's revision when it has gone.
  void Reload(const RuleSet::ComponentIndex& index, const ComponentErrorCallback& onError = {});

 private:
  struct ComponentStreams {
    std::int32_t version = 0;
    std::list<MappedFile> files;
  };

  void MapComponentsToMemory(const RuleSet::ComponentIndex& index,
                             const ComponentErrorCallback& onError);

  std::unique_ptr<SharedCounter> m_sharedCounter;  // First, so that it goes after the files.
  std::map<std::string, ComponentStreams> m_components;
  std::optional<MappedFile> m_indexFile;
};

}  // namespace ZazeDovo::Engine::Updater

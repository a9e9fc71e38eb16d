#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/types.h"
#include "updater/componenterror.h"
#include "updater/zofiles.h"

namespace ZazeDovo::Engine::RuleSet {
class ComponentIndex;
}

namespace ZazeDovo::Engine::Updater {

// Installs the packages of one answer as new component versions and writes the next index file.
// Call ApplyUpdate; when it gives true, reload the rule-set server and then delete what is
// obsolete.
class UpdateApplier final {
 public:
  // Whether this updater's rule-set server owns the shared counter. Only then does the new index
  // get the counter's next revision: nobody would raise a counter that a crashed owner left behind.
  enum class Counter { Owned, NotOwned };

  UpdateApplier(RuleSet::ComponentIndex& index, std::string ruleSetFolder, Counter counter);

  // A package that fails is reported with VORN_E_UPDATE_APPLY, and the others go on. True when an
  // index was written. When that fails, the failure passes on and the index keeps its components.
  bool ApplyUpdate(const ZoFiles& files, const ComponentErrorCallback& onError);

  // Removes the older index files and the versions that this update replaced. Failures are traced.
  void DeleteObsoleteFiles() const noexcept;

 private:
  void ProcessComponent(std::string_view package);
  void Commit();
  DWORD GetNextRevision() const;

  RuleSet::ComponentIndex& m_index;
  std::string m_ruleSetFolder;
  Counter m_counter;
  // The new version of each component that was processed; nothing for a deleted one.
  std::map<std::string, std::optional<std::int32_t>> m_components;
};

}  // namespace ZazeDovo::Engine::Updater

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/types.h"
#include "ruleset/componentindex.h"
#include "ruleset/rulesetfiledef.h"
#include "updater/componentbuilder.h"
#include "updater/componenterror.h"
#include "updater/zofiles.h"

namespace ZazeDovo::Engine::Updater {

// Installs the packages of one answer as new component versions and writes the next index file.
// Call ApplyUpdate; when it gives true, reload the rule-set server and then delete what is
// obsolete.
class UpdateApplier final {
 public:
  // Whether this updater's rule-set server owns the shared counter. Only then does the new index
  // get the counter's next revision, or the one after its own when the counter has gone: nobody
  // would raise a counter that a crashed owner left behind.
  enum class Counter { Owned, NotOwned };

  UpdateApplier(RuleSet::ComponentIndex& index, std::string ruleSetFolder, Counter counter);
  ~UpdateApplier();

  // A package that fails is reported with VORN_E_UPDATE_APPLY, and the others go on. Before the
  // index is written, the revision that it would name is loaded as an engine loads one, and what
  // the answer changes is checked as an engine with the installed versions in force checks it: a
  // new version or a deletion that makes an engine refuse it is reported with the load's code and
  // withdrawn: the folder that it built goes, and the installed folder that it replaced comes
  // back. When the installed versions themselves are refused, every change is withdrawn, and only
  // a changed update period is written. An answer that changes no component loads nothing. True
  // when an index was written. When that fails, the failure passes on and the index keeps its
  // components.
  bool ApplyUpdate(const ZoFiles& files, const ComponentErrorCallback& onError);

  // Removes the older index files and the versions that this update replaced. Failures are traced.
  void DeleteObsoleteFiles() const noexcept;

 private:
  using Changes = std::map<std::string, std::optional<std::int32_t>>;

  void ProcessComponent(std::string_view package);
  void WithdrawRefused(const ComponentErrorCallback& onError, const std::set<std::string>& failed);
  void Withdraw(Changes::iterator change);
  RuleSet::ComponentIndex::ComponentMap GetNextComponents() const;
  bool WasInstalled(const std::string& component, const RuleSet::RuleSetFileDef& file) const;
  void Commit();
  DWORD GetNextRevision() const;

  RuleSet::ComponentIndex& m_index;
  std::string m_ruleSetFolder;
  Counter m_counter;
  // The new version of each component that was processed; nothing for a deleted one.
  Changes m_components;
  // While an answer is applied, what each new version has replaced and has of the installed one
  // (see BuildComponentVersion); for a deleted component, only the scripts that it had.
  std::map<std::string, BuiltVersion> m_built;
};

}  // namespace ZazeDovo::Engine::Updater

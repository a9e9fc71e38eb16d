#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ree/regex.h"
#include "ruleset/irulesetloader.h"

namespace ZazeDovo::Engine::RuleSet {

// The precompiled patterns of a rule set: one list for each regex file, named by its path.
class Regexes final : public IRuleSetLoader {
 public:
  using List = std::vector<std::shared_ptr<Regex>>;

  // Both append to the list of that name. A damaged or empty file raises VORN_E_UNEXPECTED.
  void Load(const std::string& name, std::istream& stream) override;
  void Load(const std::string& name, IMappedFileStream& stream) override;

  // Raises VORN_E_UNEXPECTED when there is no such list.
  const List& Get(std::string_view name) const;

 private:
  template <class Stream>
  void LoadImpl(const std::string& name, Stream& stream);

  std::map<std::string, List, std::less<>> m_lists;
};

}  // namespace ZazeDovo::Engine::RuleSet

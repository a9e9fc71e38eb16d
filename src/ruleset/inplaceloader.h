#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ruleset/irulesetloader.h"

namespace ZazeDovo::Engine::RuleSet {

// A loader of lists that are searched in the bytes of their files. It keeps those bytes alive: the
// mapping, or one copy of a stream.
class InPlaceLoader : public IRuleSetLoader {
 public:
  void Load(const std::string& name, std::istream& stream) final;
  void Load(const std::string& name, IMappedFileStream& stream) final;

 private:
  virtual void Add(const std::string& name, std::string_view file) = 0;

  void AddAndKeep(const std::string& name, std::string_view file,
                  std::shared_ptr<const void> owner);

  std::vector<std::shared_ptr<const void>> m_files;
};

}  // namespace ZazeDovo::Engine::RuleSet

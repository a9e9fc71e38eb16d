#pragma once

#include <istream>
#include <string>

#include "common/mappedfile.h"

namespace ZazeDovo::Engine::RuleSet {

// Something that the files of a rule set are loaded into. `name` is a file's path as its manifest
// gives it.
class IRuleSetLoader {
 public:
  virtual ~IRuleSetLoader() = default;

  virtual void Load(const std::string& name, std::istream& stream) = 0;

  // For a plain file of a mapped rule set. A loader that can use the bytes in place overrides it.
  virtual void Load(const std::string& name, IMappedFileStream& stream) {
    Load(name, static_cast<std::istream&>(stream));
  }
};

}  // namespace ZazeDovo::Engine::RuleSet

#pragma once

#include <memory>
#include <string_view>

#include "common/variant.h"

namespace ZazeDovo::Engine::EngineInterface {

// One white or black list while the preference text is read. Addresses are kept in lower case. In
// an address, "?" stands for one character and "*" for any number.
class AddressList final {
 public:
  // Both take addresses separated by spaces. Del removes the identical text, not what it matches.
  void Add(std::string_view addresses);
  void Del(std::string_view addresses);

  // The list as scripts are handed it: see PrefsSet::AddrList.
  std::shared_ptr<DecompositionTree::NodeData> Compile() &&;

 private:
  StringSet& GetSetFor(std::string_view address);

  StringSet m_plain;
  StringSet m_wildcards;
};

}  // namespace ZazeDovo::Engine::EngineInterface

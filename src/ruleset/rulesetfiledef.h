#pragma once

#include <string>
#include <string_view>

#include "common/variant.h"

namespace ZazeDovo::Engine::RuleSet {

// One file of a component, as its manifest lists it.
class RuleSetFileDef final {
 public:
  // The updater works through a manifest in this order.
  enum Type { Unknown, Rules, Script, Regex, Hashes, Config, Module, IPv4BlackList };

  // From the table given to File. Raises VORN_E_INVALID_ARGUMENT without a type or a path, and for
  // a path that could lead out of the component's folder; a field of the wrong kind throws
  // boost::bad_get.
  explicit RuleSetFileDef(const VariantMap& fields);

  static Type ParseType(std::string_view text);

  Type GetType() const { return m_type; }

  // It may begin with "/": join it to the folder with FileUtils::JoinPath.
  const std::string& GetPath() const { return m_path; }

  // The SHA-1 of the clear content; empty when the manifest gives none.
  const std::string& GetChecksum() const { return m_checksum; }

  // Whether the file is stored obfuscated.
  bool IsHidden() const { return m_hide; }

 private:
  Type m_type;
  std::string m_path;
  std::string m_checksum;
  bool m_hide = false;
};

}  // namespace ZazeDovo::Engine::RuleSet

/*
 * Builds the description of one file from the table that a manifest gives for it. The type and the
 * path are required, and the path is checked before the optional fields are read; a failure throws
 * from the constructor, so no half-read entry exists.
 */
#include "ruleset/rulesetfiledef.h"

#include <array>
#include <utility>

namespace ZazeDovo::Engine::RuleSet {
namespace {

// Unknown has no name here. A further type needs a row and a larger count.
constexpr std::array<std::pair<std::string_view, RuleSetFileDef::Type>, 7> kTypes = {{
    {"rules", RuleSetFileDef::Rules},
    {"script", RuleSetFileDef::Script},
    {"regex", RuleSetFileDef::Regex},
    {"hashes", RuleSetFileDef::Hashes},
    {"config", RuleSetFileDef::Config},
    {"module", RuleSetFileDef::Module},
    {"ipv4blklst", RuleSetFileDef::IPv4BlackList},
}};

std::string_view GetRequiredText(const VariantMap& fields, std::string_view key) {
  const Variant* value = FindValue(fields, key);
  if (!value) Raise(VORN_E_INVALID_ARGUMENT);
  return value->Get<QzString>();
}

bool StaysInsideFolder(const std::string& path) {
  // The added slashes let one search find ".." as a whole part anywhere: "a/.." becomes "/a/../"
  // and is refused, while "a..b" passes. A zero byte would cut the path short in a C call.
  return !path.empty() && path.find('\0') == std::string::npos &&
         ('/' + path + '/').find("/../") == std::string::npos;
}

}  // namespace

RuleSetFileDef::RuleSetFileDef(const VariantMap& fields)
    : m_type(ParseType(GetRequiredText(fields, "type"))), m_path(GetRequiredText(fields, "path")) {
  if (!StaysInsideFolder(m_path)) Raise(VORN_E_INVALID_ARGUMENT);
  if (const Variant* checksum = FindValue(fields, "checksum")) {
    m_checksum = checksum->Get<QzString>().View();
  }
  if (const Variant* hide = FindValue(fields, "hide")) m_hide = hide->Get<bool>();
}

RuleSetFileDef::Type RuleSetFileDef::ParseType(std::string_view text) {
  for (const auto& [name, type] : kTypes) {
    if (name == text) return type;
  }
  // A type without a row is no error, so a manifest may list kinds of file that this engine does
  // not know.
  return Unknown;
}

}  // namespace ZazeDovo::Engine::RuleSet

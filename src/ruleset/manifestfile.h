#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ruleset/irulesetloader.h"
#include "ruleset/rulesetfiledef.h"

namespace ZazeDovo::Engine::RuleSet {

// What the manifest of a component declares. A manifest is a Lua script that calls File for each
// file; a broken one raises a VORN_E_LUA code or throws boost::bad_get.
class ManifestFile final : public IRuleSetLoader {
 public:
  // Each list is in the manifest's order, and none is empty.
  using FileDefs = std::map<RuleSetFileDef::Type, std::vector<RuleSetFileDef>>;

  ManifestFile() = default;
  explicit ManifestFile(const std::string& path) { Load(path); }

  using IRuleSetLoader::Load;
  void Load(const std::string& name, std::istream& stream) override;

  // Raises VORN_E_MANIFEST_MISSING when the file cannot be read.
  void Load(const std::string& path);

  void AddFileDef(RuleSetFileDef file);

  const FileDefs& GetFileDefs() const { return m_fileDefs; }

  // Null when there is no file of that type.
  const std::vector<RuleSetFileDef>* GetFileDefs(RuleSetFileDef::Type type) const;

  // The first entry of that type and path decides; false when there is none.
  bool IsFileHidden(RuleSetFileDef::Type type, std::string_view path) const;

  std::int32_t GetVersion() const { return m_version; }
  const std::string& GetDate() const { return m_date; }
  bool IsHidden() const { return m_hide; }

  // -1 when the manifest sets none for the product. One that is no number throws boost::bad_get.
  int GetMaxMailScanSize(std::string_view productId) const;

 private:
  FileDefs m_fileDefs;
  std::int32_t m_version = 0;
  std::string m_date;
  bool m_hide = false;
  Variant m_mailScanSize;
};

}  // namespace ZazeDovo::Engine::RuleSet

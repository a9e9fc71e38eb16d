#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::DecompositionTree {
class NodeData;
}

namespace ZazeDovo::Engine::EngineInterface {

// A host's preferences for its scans. Any number of scans may read one set at once.
class PrefsSet final {
 public:
  // A list of two entries: the set of plain addresses and the list of wildcard patterns, both in
  // lower case. Never null. Scans share it, so nothing may change it.
  using AddrList = std::shared_ptr<DecompositionTree::NodeData>;

  // Reads lines of these forms, skips all others, and takes "#" to begin a comment:
  //   stop_at_threshold_value NUMBER
  //   score RULE NUMBER
  //   [un]whitelist_from, [un]blacklist_from, whitelist_to or blacklist_to ADDRESS...
  // A value that is no number throws boost::bad_lexical_cast.
  explicit PrefsSet(std::string_view text = "");
  PrefsSet(const PrefsSet&) = delete;
  PrefsSet& operator=(const PrefsSet&) = delete;

  // The set of an empty text, for scanners that have none.
  static const PrefsSet& GetDefault();

  // Compiles Lua source; only while no scan uses the set. An empty source leaves no filter, and
  // so does one that fails to compile.
  void AssignFilter(std::string_view source);

  // A precompiled chunk; empty for no filter.
  const std::string& GetFilter() const { return m_filter; }

  double GetThreshold() const { return m_threshold; }

  // The score that replaces the rule's own, if any.
  std::optional<double> GetRuleScore(std::string_view ruleName) const;

  const AddrList& GetBlacklistFrom() const { return m_blacklistFrom; }
  const AddrList& GetBlacklistTo() const { return m_blacklistTo; }
  const AddrList& GetWhitelistFrom() const { return m_whitelistFrom; }
  const AddrList& GetWhitelistTo() const { return m_whitelistTo; }

 private:
  struct Lists;

  void ParseLine(std::string_view line, Lists& lists);
  void ParseThreshold(std::string_view arguments);
  void ParseRulesScores(std::string_view arguments);

  double m_threshold = 10.0;
  std::map<std::string, double, std::less<>> m_rulesScores;
  AddrList m_blacklistFrom;
  AddrList m_blacklistTo;
  AddrList m_whitelistFrom;
  AddrList m_whitelistTo;
  std::string m_filter;
};

}  // namespace ZazeDovo::Engine::EngineInterface

/*
 * Turns preference text into a threshold, rule scores and four address lists. The constructor cuts
 * the text into lines, strips comments and hands each line to ParseLine, which picks the handler
 * by the first word. Addresses gather in Lists and are compiled once the last line is read.
 */
#include "engineinterface/prefsset.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <sstream>

#include "common/ascii.h"
#include "common/neverdestroyed.h"
#include "engineinterface/addresslist.h"
#include "lua/luastate.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

// "\#" stands for a "#" that begins no comment.
std::string RemoveComment(std::string_view line) {
  // In `a\#b #c` the first "#" is skipped because of its backslash and the second ends the text,
  // which leaves `a#b ` with its blank.
  auto hash = line.find('#');
  while (hash != line.npos && hash > 0 && line[hash - 1] == '\\') hash = line.find('#', hash + 1);
  return Ascii::ReplaceAll(line.substr(0, hash), "\\#", "#");
}

// Removes the first word, and the white space before it, from `text`.
std::string_view TakeWord(std::string_view& text) {
  text = Ascii::TrimLeft(text);
  return Ascii::TakeWhile(text, [](char c) { return !Ascii::IsSpace(c); });
}

// A stream, because it refuses "nan" and "inf" and accepts "+3".
double ParseNumber(std::string_view text) {
  std::istringstream stream{std::string(text)};
  // A new stream takes the global locale, which might expect a decimal comma.
  stream.imbue(std::locale::classic());
  double number = 0;
  // The whole text must be the number: "5x" stops before the end and throws, and so does "1 2".
  if (!(stream >> std::noskipws >> number) || !stream.eof()) throw boost::bad_lexical_cast();
  return number;
}

}  // namespace

struct PrefsSet::Lists {
  AddressList blacklistFrom, blacklistTo, whitelistFrom, whitelistTo;
};

PrefsSet::PrefsSet(std::string_view text) {
  Lists lists;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    // The stripped line is a temporary that lives only for this call, so ParseLine must copy what
    // it keeps.
    ParseLine(RemoveComment(text.substr(start, end - start)), lists);
  }
  // Compile runs for empty lists too, which is why no getter returns null.
  m_whitelistFrom = std::move(lists.whitelistFrom).Compile();
  m_whitelistTo = std::move(lists.whitelistTo).Compile();
  m_blacklistFrom = std::move(lists.blacklistFrom).Compile();
  m_blacklistTo = std::move(lists.blacklistTo).Compile();
}

const PrefsSet& PrefsSet::GetDefault() {
  static const NeverDestroyed<PrefsSet> defaults;
  return *defaults;
}

namespace {

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const PrefsSet& defaultsAtLoad = PrefsSet::GetDefault();

}  // namespace

void PrefsSet::AssignFilter(std::string_view source) {
  // Cleared first, so a failing Compile cannot leave the earlier filter in force.
  m_filter.clear();
  if (!source.empty()) m_filter = Lua::LuaState("").Compile(source);
}

std::optional<double> PrefsSet::GetRuleScore(std::string_view ruleName) const {
  const auto found = m_rulesScores.find(ruleName);
  if (found == m_rulesScores.end()) return std::nullopt;
  return found->second;
}

void PrefsSet::ParseLine(std::string_view line, Lists& lists) {
  static constexpr struct {
    std::string_view keyword;
    AddressList Lists::*list;
    void (AddressList::*action)(std::string_view);
  } kListLines[] = {
      {"whitelist_from", &Lists::whitelistFrom, &AddressList::Add},
      {"unwhitelist_from", &Lists::whitelistFrom, &AddressList::Del},
      {"whitelist_to", &Lists::whitelistTo, &AddressList::Add},
      {"blacklist_from", &Lists::blacklistFrom, &AddressList::Add},
      {"unblacklist_from", &Lists::blacklistFrom, &AddressList::Del},
      {"blacklist_to", &Lists::blacklistTo, &AddressList::Add},
  };

  const std::string_view word = TakeWord(line);
  if (word == "stop_at_threshold_value") return ParseThreshold(line);
  if (word == "score") return ParseRulesScores(line);
  for (const auto& [keyword, list, action] : kListLines) {
    if (word == keyword) return (lists.*list.*action)(Ascii::Trim(line));
  }
}

void PrefsSet::ParseThreshold(std::string_view arguments) {
  const std::string_view value = TakeWord(arguments);
  // A second word makes the line void: "5 6" keeps the threshold as it was.
  if (!value.empty() && Ascii::Trim(arguments).empty()) m_threshold = ParseNumber(value);
}

// A name that ends the line is ignored; one that only white space follows scores 0.
void PrefsSet::ParseRulesScores(std::string_view arguments) {
  const std::string_view name = TakeWord(arguments);
  if (arguments.empty()) return;
  const std::string_view value = Ascii::Trim(arguments);
  // A later line for the same rule replaces the score. Unlike for the threshold, "1 2" is not
  // passed over here but throws.
  m_rulesScores[std::string(name)] = value.empty() ? 0.0 : ParseNumber(value);
}

}  // namespace ZazeDovo::Engine::EngineInterface

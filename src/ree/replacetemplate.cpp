#include "ree/replacetemplate.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <charconv>

#include "common/ascii.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

// The "$" and the digits at the start of the text; empty when there are none.
std::string_view LeadingReference(std::string_view text) {
  const std::size_t end = text.starts_with('$') ? Ascii::SkipWhile(text, 1, Ascii::IsDigit) : 0;
  return text.substr(0, end > 1 ? end : 0);
}

}  // namespace

ReplaceTemplate::ReplaceTemplate(std::string_view text) {
  while (!text.empty()) {
    const std::size_t backslashes = Ascii::SkipWhile(text, 0, [](char c) { return c == '\\'; });
    text.remove_prefix(backslashes);
    const std::string_view reference = LeadingReference(text);
    if (reference.empty()) {
      m_pieces.back().text.append((backslashes + 1) / 2, '\\').append(text.substr(0, 1));
      text.remove_prefix(text.empty() ? 0 : 1);
    } else {
      // Only a single backslash quotes: of three or five, the last one is just dropped.
      m_pieces.back().text.append(backslashes / 2, '\\');
      AddReference(reference, backslashes == 1);
      text.remove_prefix(reference.size());
    }
  }
}

void ReplaceTemplate::AddReference(std::string_view reference, bool quoted) {
  size_max_t group = 0;
  if (std::from_chars(reference.begin() + 1, reference.end(), group).ec != std::errc()) {
    throw boost::bad_lexical_cast();
  }
  if (!quoted) {
    m_highestGroup = std::max(m_highestGroup, group);
    // A number counts only in its shortest form: "$01" is plain text, and "$00" is "$0" and "0".
    const std::string shortest = '$' + std::to_string(group);
    if (reference.starts_with(shortest)) {
      m_pieces.back().group = group;
      m_pieces.emplace_back();
      reference.remove_prefix(shortest.size());
    }
  }
  m_pieces.back().text += reference;
}

void ReplaceTemplate::Expand(const PcreRefMatchesImpl& groups, std::string& out) const {
  if (m_highestGroup >= groups.size()) Raise(VORN_E_REGEX_OFFSETS);
  for (const auto& [text, group] : m_pieces) {
    out += text;
    if (group) out += groups[*group];
  }
}

}  // namespace ZazeDovo::Engine::RegexEngine

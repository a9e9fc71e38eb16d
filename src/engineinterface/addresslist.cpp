#include "engineinterface/addresslist.h"

#include <vector>

#include "common/ascii.h"
#include "decomposition/nodedata.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

// Neither a comma nor a tab separates addresses, and a word without "@" joins the next address.
std::vector<std::string> SplitAddresses(std::string_view text) {
  static const Regex& address = Regex::Fixed(R"([ ]*("?[^"]+?"?@[^ ]+))");
  std::vector<std::string> addresses;
  PcreRefMatchesImpl match;
  // Without an "@" ahead, the search would take quadratic time to fail.
  while (text.find('@') != text.npos && Ree::FindRef(text, address, match)) {
    addresses.push_back(Ascii::ToLower(match[1]));
    text.remove_prefix(match[0].GetEnd());
  }
  return addresses;
}

std::string TranslateStarless(std::string_view piece) {
  std::string pattern(piece);
  Ree::Escape(pattern);
  return Ascii::ReplaceAll(pattern, "\\?", ".");
}

// The sender chooses the subject, so the pattern must not backtrack from star to star: the text
// between two stars takes its first place and keeps it.
std::string TranslateWildcards(std::string_view address) {
  std::size_t star = address.find('*');
  std::string pattern = '^' + TranslateStarless(address.substr(0, star));
  while (star != address.npos) {
    address.remove_prefix(star + 1);
    star = address.find('*');
    const std::string piece = TranslateStarless(address.substr(0, star));
    if (star == address.npos) {
      pattern += ".*" + piece;
    } else if (!piece.empty()) {
      pattern += "(?>.*?" + piece + ')';
    }
  }
  return pattern + '$';
}

}  // namespace

void AddressList::Add(std::string_view addresses) {
  for (const std::string& address : SplitAddresses(addresses)) GetSetFor(address).emplace(address);
}

void AddressList::Del(std::string_view addresses) {
  for (const std::string& address : SplitAddresses(addresses)) {
    GetSetFor(address).erase(QzString::Refer(address));
  }
}

std::shared_ptr<DecompositionTree::NodeData> AddressList::Compile() && {
  VariantList patterns;
  for (const QzString& address : m_wildcards) {
    patterns.emplace_back(std::make_shared<Regex>(TranslateWildcards(address)));
  }
  VariantList entries;
  entries.emplace_back(std::move(m_plain));
  entries.emplace_back(std::move(patterns));
  return std::make_shared<DecompositionTree::NodeData>(std::move(entries));
}

StringSet& AddressList::GetSetFor(std::string_view address) {
  return address.find_first_of("?*") == address.npos ? m_plain : m_wildcards;
}

}  // namespace ZazeDovo::Engine::EngineInterface

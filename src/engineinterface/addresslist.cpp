#include "engineinterface/addresslist.h"

#include <vector>

#include "common/ascii.h"
#include "decomposition/nodedata.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

constexpr auto npos = std::string_view::npos;

// Where the "@" lies of an address whose run of bytes other than quotes begins at `run`: the first
// "@" after the run's first byte that a non-blank follows, or one right after the quote that ends
// the run. npos when there is none.
std::size_t FindAtSign(std::string_view text, std::size_t run) {
  if (run >= text.size() || text[run] == '"') return npos;
  for (std::size_t i = run + 1; i < text.size(); ++i) {
    const bool closingQuote = text[i] == '"';
    const std::size_t at = closingQuote ? i + 1 : i;
    if (at + 1 < text.size() && text[at] == '@' && text[at + 1] != ' ') return at;
    if (closingQuote) return npos;
  }
  return npos;
}

// An address that begins with a quote has its run after it.
std::size_t FindAtSignFrom(std::string_view text, std::size_t start) {
  return FindAtSign(text, text[start] == '"' ? start + 1 : start);
}

// Finds what the search for [ ]*("?[^"]+?"?@[^ ]+), begun again after each match, finds, in
// linear time. So neither a comma nor a tab separates addresses, and a word without "@" joins the
// next address. Between two quotes, a start that fails makes every later one fail, as it sees
// fewer of the same "@"s; so only the first start and each quote are tried.
std::vector<std::string> SplitAddresses(std::string_view text) {
  std::vector<std::string> addresses;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t at = FindAtSignFrom(text, start);
    if (at == npos) {
      start = text.find('"', start + 1);
      continue;
    }
    if (text[start] == ' ') {
      // Blanks are skipped, but for the last one when only it lets the address be found.
      const std::size_t word = text.find_first_not_of(' ', start);
      const std::size_t wordAt = FindAtSignFrom(text, word);
      start = wordAt == npos ? word - 1 : word;
      if (wordAt != npos) at = wordAt;
    }
    const std::size_t end = std::min(text.find(' ', at + 1), text.size());
    addresses.push_back(Ascii::ToLower(text.substr(start, end - start)));
    start = end;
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

#include "decomposition/charsetdeclarations.h"

#include <algorithm>
#include <array>
#include <functional>

#include "common/ascii.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kXmlTag = "<?xml";
constexpr std::string_view kMetaTag = "<meta";
constexpr std::array<std::string_view, 2> kKeywords = {"charset", "encoding"};

bool IsDelimiter(char c) { return Ascii::IsSpace(c) || c == '\'' || c == '"'; }

bool SameLetter(char a, char b) { return Ascii::ToLower(a) == Ascii::ToLower(b); }

// What stands before the last occurrence of `word`; empty when there is none.
template <class Equal = std::equal_to<>>
std::string_view BeforeLast(std::string_view text, std::string_view word, Equal equal = {}) {
  const auto last = std::find_end(text.begin(), text.end(), word.begin(), word.end(), equal);
  return {text.begin(), last == text.end() ? text.begin() : last};
}

// The last offsets from which the look-aheads of the two kinds of tag hold.
struct LookAheads {
  explicit LookAheads(std::string_view text)
      : xml(BeforeLast(BeforeLast(BeforeLast(text, "?>"), "encoding", SameLetter), "version")
                .size()),
        meta(BeforeLast(BeforeLast(text, ">"), "charset", SameLetter).size()) {}

  std::size_t xml;
  std::size_t meta;
};

// Each of these searches from `from` on, and gives the offset after its find, or kNone.

std::size_t PassTagName(std::string_view text, std::size_t from, const LookAheads& limits) {
  static_assert(kXmlTag.size() == kMetaTag.size());
  for (auto at = text.find('<', from); at != kNone; at = text.find('<', at + 1)) {
    const std::string_view tag = text.substr(at, kXmlTag.size());
    const std::size_t end = at + kXmlTag.size();
    const bool opens = (end <= limits.xml && tag == kXmlTag) ||
                       (end <= limits.meta && Ascii::EqualsIgnoreCase(tag, kMetaTag));
    if (opens && Ascii::IsSpace(text[end])) return end + 1;
  }
  return kNone;
}

std::size_t PassAssignment(std::string_view text, std::size_t from) {
  for (auto at = text.find('=', from); at != kNone; at = text.find('=', from)) {
    const std::string_view before = Ascii::TrimRight(text.substr(from, at - from));
    from = at + 1;
    for (const std::string_view keyword : kKeywords) {
      const std::size_t start = before.size() - std::min(before.size(), keyword.size());
      if (Ascii::EqualsIgnoreCase(before.substr(start), keyword)) return from;
    }
  }
  return kNone;
}

}  // namespace

std::vector<std::string_view> FindCharsetDeclarations(std::string_view text) {
  const LookAheads limits(text);
  std::vector<std::string_view> names;
  // What one declaration lacks, every later one would lack too.
  for (std::size_t at = 0; at != kNone;) {
    const std::size_t value = PassAssignment(text, PassTagName(text, at, limits));
    const std::size_t start = Ascii::SkipWhile(text, value, IsDelimiter);
    const std::size_t end = Ascii::SkipWhile(text, start, std::not_fn(IsDelimiter));
    at = text.find('>', end);
    if (at != kNone) names.push_back(text.substr(start, end - start));
  }
  return names;
}

}  // namespace ZazeDovo::Engine::DecompositionTree

#include "decomposition/ipaddresses.h"

#include <charconv>

#include "common/ascii.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// One to three digits for a value up to 255. Leading zeros pass.
bool IsOctet(std::string_view word) {
  BYTE value;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return word.size() <= 3 && error == std::errc() && end == word.data() + word.size();
}

// The length of the four dotted octets with which `text` begins, or 0.
std::size_t QuadLength(std::string_view text) {
  std::size_t start = 0;
  for (int octets = 1;; ++octets) {
    const std::size_t end = Ascii::SkipWhile(text, start, Ascii::IsWord);
    if (!IsOctet(text.substr(start, end - start))) return 0;
    if (octets == 4) return end;
    if (!text.substr(end).starts_with('.')) return 0;
    start = end + 1;
  }
}

// Version numbers count too: rules get every quad that stands between word boundaries.
StringSet FindQuads(std::string_view text) {
  StringSet quads;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!Ascii::IsDigit(text[at]) || (at > 0 && Ascii::IsWord(text[at - 1]))) continue;
    if (const std::size_t length = QuadLength(text.substr(at))) {
      quads.insert(QzString::Copy(text.substr(at, length)));
      at += length;
    }
  }
  return quads;
}

}  // namespace

IPAddresses::IPAddresses(const Parent& parent) : DecompositionNode(parent) {
  const Variant* received = FindValue(GetParent()->GetData().Get<VariantMap>(), "received");
  m_data = received ? FindQuads(received->Get<QzString>()) : StringSet();
  TraceContents();
}

}  // namespace ZazeDovo::Engine::DecompositionTree

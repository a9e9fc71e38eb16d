#include "html/entities.h"

#include <charconv>
#include <optional>

#include "common/ascii.h"
#include "html/entitymap.h"

namespace ZazeDovo::Engine::Html {
namespace {

constexpr std::size_t kMaxNameSize = 10;

// The name between the "&" that begins `text` and its ";", or the empty text. A name may hold
// further ampersands, so one that does not resolve hides the reference in "a&b&lt;".
std::string_view ReadName(std::string_view text) {
  text = text.substr(1, kMaxNameSize + 1);
  const auto end = Ascii::SkipWhile(text, 0, [](char c) { return c != ';' && !Ascii::IsSpace(c); });
  return text.substr(0, end < text.size() && text[end] == ';' ? end : 0);
}

// Of a number above 255 the low byte counts.
std::optional<char> ReadByte(std::string_view digits, int base, std::size_t maxDigits) {
  const char* end = digits.data() + digits.size();
  unsigned number = 0;
  if (digits.empty() || digits.size() > maxDigits ||
      std::from_chars(digits.data(), end, number, base).ptr != end) {
    return std::nullopt;
  }
  return static_cast<char>(number);
}

bool ResolveEntity(std::string_view name, std::string& output) {
  const EntityMap& map = GetEntityMap();
  if (const auto entry = map.find(name); entry != map.end()) {
    output += entry->second;
    return true;
  }
  if (!name.starts_with('#')) return false;
  const auto byte =
      name.starts_with("#x") ? ReadByte(name.substr(2), 16, 2) : ReadByte(name.substr(1), 10, 3);
  if (byte) output += *byte;
  return byte.has_value();
}

}  // namespace

void ResolveHTMLEntities(std::string_view input, std::string& output) {
  std::size_t copied = 0;
  for (auto start = input.find('&'); start != input.npos;) {
    const std::string_view name = ReadName(input.substr(start));
    const std::size_t end = name.empty() ? start + 1 : start + name.size() + 2;
    if (!name.empty()) {
      output += input.substr(copied, start - copied);
      copied = ResolveEntity(name, output) ? end : start;
    }
    start = input.find('&', end);
  }
  output += input.substr(copied);
}

}  // namespace ZazeDovo::Engine::Html

#include "decomposition/connectionpoint.h"

#include <algorithm>

#include "common/ascii.h"
#include "decomposition/headermap.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// Colons at the end do not count. Any other second colon drops the line, even one in a time.
void AddSmtpLine(VariantMap& map, std::string_view line) {
  line = Ascii::TrimRight(line, [](char c) { return c == ':'; });
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon != line.rfind(':')) return;
  std::string key = Ascii::ToLower(line.substr(0, colon));
  std::erase(key, ' ');
  AddValue(map, std::move(key), QzString::Copy(line.substr(colon + 1)));
}

void ParseSmtpRaw(VariantMap& map, std::string_view text) {
  constexpr std::string_view kLineEnd = "\r\n";
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(kLineEnd, start), text.size());
    AddSmtpLine(map, text.substr(start, end - start));
    start = end + kLineEnd.size();
  }
}

Variant OwningCopy(Variant value) {
  if (auto* text = value.GetIf<QzString>()) text->MakeOwned();
  return value;
}

// "X-HELO" comes before "smtpraw", so a HELO line of the SMTP text is appended to "helo".
VariantMap Describe(const VariantMap& connection) {
  VariantMap map;
  std::string all;
  for (const auto& [key, value] : connection) {
    if (key == kEnvelopeFromKey || key == kEnvelopeToKey) continue;
    if (key == kHeloKey) {
      all.append(Ascii::UpToNul(value.Get<QzString>())) += ' ';
    } else if (key == kSmtpRawKey) {
      const std::string_view text = Ascii::UpToNul(value.Get<QzString>());
      ParseSmtpRaw(map, text);
      all += text;
    }
    map[key == kHeloKey ? "helo" : QzString::Copy(key)] = OwningCopy(value);
  }
  map["all"] = std::move(all);
  return map;
}

}  // namespace

ConnectionPoint::ConnectionPoint(const Parent& parent) : DecompositionNode(parent) {
  const auto connection = GetConnectionData();
  m_data = connection ? Describe(connection->GetData().Get<VariantMap>()) : VariantMap();
  TraceContents();
}

}  // namespace ZazeDovo::Engine::DecompositionTree

#include "html/links.h"

#include <algorithm>
#include <utility>

#include "common/ascii.h"

namespace ZazeDovo::Engine::Html {
namespace {

constexpr std::pair<std::string_view, std::string_view> kLinkAttrs[] = {
    {"a", "href"},          {"area", "href"},        {"link", "href"},     {"img", "src"},
    {"frame", "src"},       {"iframe", "src"},       {"embed", "src"},     {"script", "src"},
    {"body", "background"}, {"table", "background"}, {"tr", "background"}, {"td", "background"},
};

constexpr std::string_view kAbsolutePrefixes[] = {"ftp://", "http://", "https://"};

// Where the path's last "name.ext" begins, if it ends in one with 2 to 4 bytes after the dot. A
// final line feed need not count, and one among the folders keeps the path whole.
std::optional<std::size_t> FindFileName(std::string_view path) {
  const std::size_t dot = path.find_last_of("./");
  if (path[dot] != '.') return std::nullopt;
  const std::size_t extensionSize = path.size() - dot - 1;
  if (extensionSize < 2 || extensionSize > (path.ends_with('\n') ? 5 : 4)) return std::nullopt;
  const std::size_t name = path.find_last_of("./", dot - 1) + 1;
  if (name == dot || path.find('\n') < name) return std::nullopt;
  return name;
}

}  // namespace

LinkAttr GetLinkAttr(std::string_view tagName) {
  for (const auto& [tag, attr] : kLinkAttrs) {
    if (Ascii::EqualsIgnoreCase(tagName, tag)) return {attr};
  }
  // These two count anywhere in the name, so <transform> and <basefont> have links as well.
  if (Ascii::FindIgnoreCase(tagName, "form") != tagName.npos) return {"action"};
  if (Ascii::FindIgnoreCase(tagName, "base") != tagName.npos) return {"href", true};
  return {};
}

std::optional<std::string> MakeBaseUri(std::string_view reference) {
  const auto prefix = std::ranges::find_if(kAbsolutePrefixes, [&](std::string_view candidate) {
    return Ascii::StartsWithIgnoreCase(reference, candidate);
  });
  if (prefix == std::end(kAbsolutePrefixes)) return std::nullopt;

  const std::size_t path = reference.find('/', prefix->size());
  const bool hasHostAndPath = path != reference.npos && path > prefix->size();
  const auto fileName = hasHostAndPath ? FindFileName(reference.substr(path)) : std::nullopt;
  if (!fileName) return std::string(reference);
  std::string folder(reference.substr(0, path + *fileName));
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

}  // namespace ZazeDovo::Engine::Html

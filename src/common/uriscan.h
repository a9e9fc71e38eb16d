#pragma once

#include <optional>
#include <string>
#include <string_view>

// How UriExtractor looks at a text. Each function takes any bytes, in linear time. The tests hold
// each against the regular expression that defines it.
namespace ZazeDovo::Engine::Common::Util::UriScan {

// Whether a dot is followed by two letters or by a digit anywhere.
bool HasDomainHint(std::string_view text);

// The first URI from `position` on, which is then moved behind it: a word that is a known scheme,
// "www." or "ftp.", with the URI bytes that follow.
std::optional<std::string_view> FindUri(std::string_view text, std::size_t& position);

// Removes the tags, except those that hold "href=" or "src=".
std::string StripTags(std::string_view text);

// Whether the text holds "data:" with "base64" shortly after it.
bool HasDataMarker(std::string_view text);

// Removes everything from each data marker up to the next double quote.
std::string StripDataUris(std::string_view text);

}  // namespace ZazeDovo::Engine::Common::Util::UriScan

#pragma once

#include <string_view>

#include "common/ascii.h"
#include "common/byteset.h"

// The schemes that the URI analysis knows, in any case.
namespace ZazeDovo::Engine::Common::Util {

inline constexpr std::string_view kUriSchemes[] = {
    "http:", "https:", "ftp:", "cid:", "mailto:", "javascript:", "file:"};

// What a word, and so a scheme of any name, is made of.
inline constexpr ByteSet kWordBytes(Ascii::IsWord);

// The size of the known scheme that begins the text, with its colon; 0 when there is none.
constexpr std::size_t SchemeSize(std::string_view text) {
  for (const std::string_view scheme : kUriSchemes) {
    if (Ascii::StartsWithIgnoreCase(text, scheme)) return scheme.size();
  }
  return 0;
}

// The same for "http:" and "https:" alone.
constexpr std::size_t WebSchemeSize(std::string_view text) {
  return Ascii::StartsWithIgnoreCase(text, "http") ? SchemeSize(text) : 0;
}

// The position after "http://" or "https://"; 0 when the text begins with neither.
constexpr std::size_t WebHostStart(std::string_view text) {
  const std::size_t scheme = WebSchemeSize(text);
  return scheme != 0 && text.substr(scheme).starts_with("//") ? scheme + 2 : 0;
}

}  // namespace ZazeDovo::Engine::Common::Util

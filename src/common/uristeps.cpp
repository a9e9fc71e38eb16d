/*
 * Rewrites a URI step by step, undoing spaced schemes, mixed slashes, character references and
 * nested URIs. Steps that return an Offer leave their input alone and give a second reading, or
 * nothing if they do not apply; the others change the string in place. Most of the parsing moves a
 * string_view over the input, and the helpers that consume from it report whether the expected
 * text stood there. The steps share no state, but those that edit in place after RemoveLinefeed
 * rely on it having run.
 */
#include "common/uristeps.h"

#include <charconv>

#include "common/ascii.h"
#include "common/urischeme.h"

namespace ZazeDovo::Engine::Common::Util::UriSteps {
namespace {

constexpr std::string_view kSpaceTriplet = "%20";

// Removes `prefix`, in any case, from the front of `text` if it stands there.
bool Consume(std::string_view& text, std::string_view prefix) {
  if (!Ascii::StartsWithIgnoreCase(text, prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

void SkipSpaceTriplets(std::string_view& text) {
  while (text.starts_with(kSpaceTriplet)) text.remove_prefix(kSpaceTriplet.size());
}

// Like Consume, with any number of "%20" before each character.
bool ConsumeSpaced(std::string_view& text, std::string_view characters) {
  // Works on a copy, so that a mismatch halfway leaves `text` as it was and the caller can try
  // another form.
  std::string_view rest = text;
  for (const char& character : characters) {
    SkipSpaceTriplets(rest);
    if (!Consume(rest, {&character, 1})) return false;
  }
  text = rest;
  return true;
}

// Only the letters of http, https and ftp may be spaced out.
bool ConsumeSpacedScheme(std::string_view& text) {
  // On failure after "http" the view has already moved, so the caller must give up the view, as
  // HandleSpaceScheme does.
  if (ConsumeSpaced(text, "http")) {
    SkipSpaceTriplets(text);
    return Consume(text, ":") || Consume(text, "s:");
  }
  if (const std::size_t scheme = SchemeSize(text)) {
    text.remove_prefix(scheme);
    return true;
  }
  // The unspaced "ftp:" was taken above, so this is for forms such as "f%20tp:".
  return Consume(text, "f") && ConsumeSpaced(text, "tp") && Consume(text, ":");
}

struct ReferenceSyntax {
  std::string_view marker;  // What follows the "&".
  int base;
  // A code that this refuses keeps its reference in the URI unchanged.
  bool (*isDecoded)(unsigned code);
};

constexpr bool IsPrintable(unsigned code) { return code > ' ' && code <= '~'; }

constexpr ReferenceSyntax kDecimal = {"#", 10, IsPrintable};

// Rules count on "*+,-./" staying encoded in this form.
constexpr ReferenceSyntax kHexadecimal = {
    "#x", 16, [](unsigned code) { return IsPrintable(code) && (code < '*' || code > '/'); }};

// Removes what follows the "&" of a reference from the front of `text`, and gives its character.
std::optional<char> ConsumeReference(std::string_view& text, const ReferenceSyntax& syntax) {
  std::string_view rest = text;
  if (!Consume(rest, syntax.marker)) return std::nullopt;
  unsigned code = 0;
  // With no digits, or with a number too large for `code`, from_chars leaves the 0 in place, and
  // both syntaxes refuse 0. This is also why the decimal syntax passes over "#x41;": its marker
  // matches, but "x" is no digit.
  const char* end = std::from_chars(rest.data(), rest.data() + rest.size(), code, syntax.base).ptr;
  rest.remove_prefix(end - rest.data());
  if (!syntax.isDecoded(code) || !Consume(rest, ";")) return std::nullopt;
  text = rest;
  return static_cast<char>(code);
}

void DecodeReferences(std::string& uri, const ReferenceSyntax& syntax) {
  if (uri.find("&#") == uri.npos) return;
  std::string decoded;
  std::string_view rest = uri;
  for (auto start = rest.find('&'); start != rest.npos; start = rest.find('&')) {
    decoded += rest.substr(0, start + 1);
    rest.remove_prefix(start + 1);
    // The "&" at the end of `decoded` is a placeholder that the character overwrites. If that is
    // again "&", it may begin another reference with what follows: "&#38;#65;" first gives "&"
    // with "#65;" left, then "A". Each round shortens `rest`, so the loop ends.
    while (decoded.back() == '&') {
      const auto character = ConsumeReference(rest, syntax);
      if (!character) break;
      decoded.back() = *character;
    }
  }
  uri = std::move(decoded.append(rest));
}

// Replaces every `triplet`, in any case.
Offer ConvertTriplet(std::string_view uri, std::string_view triplet, char character) {
  std::string converted;
  std::size_t copied = 0;
  for (auto start = uri.find('%'); start != uri.npos; start = uri.find('%', start + 1)) {
    if (!Ascii::StartsWithIgnoreCase(uri.substr(start), triplet)) continue;
    converted.append(uri.substr(copied, start - copied)) += character;
    copied = start + triplet.size();
  }
  // A replacement sets `copied` to at least 3, so 0 means that nothing matched.
  if (copied == 0) return std::nullopt;
  return std::move(converted.append(uri.substr(copied)));
}

}  // namespace

Offer HandleSpaceScheme(std::string_view uri) {
  const std::size_t scheme = SchemeSize(uri);
  std::string_view rest = uri.substr(scheme);
  if (scheme == 0 || !Consume(rest, "//") || !ConsumeSpacedScheme(rest)) return std::nullopt;
  // The slashes after the inner scheme are optional, and the second is tried only if the first
  // stood there.
  if (ConsumeSpaced(rest, "/")) ConsumeSpaced(rest, "/");
  return std::string(uri.substr(0, scheme)).append("//").append(rest);
}

Offer ConvertSpaceTriplet(std::string_view uri) { return ConvertTriplet(uri, kSpaceTriplet, ' '); }

Offer ConvertDotTriplet(std::string_view uri) { return ConvertTriplet(uri, "%2E", '.'); }

Offer FixSlashObfuscations(std::string_view uri) {
  const std::size_t scheme = SchemeSize(uri);
  const auto end = Ascii::SkipWhile(uri, scheme, [](char c) { return c == '/' || c == '\\'; });
  const std::string_view slashes = uri.substr(scheme, end - scheme);
  if (scheme == 0 || slashes.find('/') == slashes.npos || slashes.find('\\') == slashes.npos) {
    return std::nullopt;
  }
  return std::string(uri.substr(0, scheme)).append("//").append(uri.substr(end));
}

Offer StripSpaceInHost(std::string_view uri) {
  const std::size_t slashes = uri.find('/');
  if (slashes == uri.npos || !uri.substr(slashes).starts_with("//")) return std::nullopt;
  const std::size_t start = slashes + 2;
  const std::size_t end = uri.find('/', start);
  if (end == uri.npos) return std::nullopt;

  std::string host = Ascii::ReplaceAll(uri.substr(start, end - start), kSpaceTriplet, "");
  std::erase_if(host, Ascii::IsSpace);
  // Only a shorter host makes an offer; a line feed in the path is not enough by itself.
  if (host.size() == end - start) return std::nullopt;
  const std::string_view path = uri.substr(end);
  return std::string(uri.substr(0, start)).append(host).append(path.substr(0, path.find('\n')));
}

void RemoveLinefeed(std::string& uri) { std::erase(uri, '\n'); }

void TrimLeadingSpace(std::string& uri) { uri.erase(0, Ascii::SkipWhile(uri, 0, Ascii::IsSpace)); }

void TrimTrailingingSpace(std::string& uri) { uri.resize(Ascii::TrimRight(uri).size()); }

void EnforceDblSlashAfterProto(std::string& uri) {
  const std::size_t scheme = WebSchemeSize(uri);
  if (scheme == 0) return;
  for (const std::size_t slash : {scheme, scheme + 1}) {
    if (uri[slash] != '/') uri.insert(slash, 1, '/');
  }
}

void EnforceSnglSlashBetweenHostAndParams(std::string& uri) {
  const std::size_t host = WebHostStart(uri);
  if (host == 0) return;
  const auto end = Ascii::SkipWhile(uri, host, [](char c) { return c != '/' && c != '?'; });
  if (end > host && uri[end] == '?') uri.insert(end, 1, '/');
}

void HandleHtmlDecEncoding(std::string& uri) { DecodeReferences(uri, kDecimal); }

void HandleHtmlHexEncoding(std::string& uri) { DecodeReferences(uri, kHexadecimal); }

bool StripRedirector(std::string& uri) {
  const std::size_t host = WebHostStart(uri);
  if (host == 0) return false;
  // Something must stand before the inner scheme, and something after it.
  const std::string_view inner = std::string_view(uri).substr(0, uri.size() - 1);
  for (auto colon = inner.find(':', host); colon != uri.npos; colon = inner.find(':', colon + 1)) {
    for (const std::string_view scheme : {"http", "https"}) {
      const std::size_t start = colon - scheme.size();
      if (start > host && Ascii::StartsWithIgnoreCase(inner.substr(start), scheme)) {
        uri.erase(0, start);
        return true;
      }
    }
  }
  return false;
}

bool StripDupProtocol(std::string& uri) {
  const std::size_t host = WebHostStart(uri);
  if (host == 0 || WebHostStart(std::string_view(uri).substr(host)) == 0) return false;
  uri.erase(0, host);
  return true;
}

}  // namespace ZazeDovo::Engine::Common::Util::UriSteps

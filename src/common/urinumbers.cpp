#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "common/ascii.h"
#include "common/byteset.h"
#include "common/types.h"
#include "common/urischeme.h"
#include "common/uristeps.h"

// The steps that decode what a URI hides behind numbers: hosts and percent escapes.
namespace ZazeDovo::Engine::Common::Util::UriSteps {
namespace {

constexpr std::string_view kHexPrefix = "0x";

constexpr ByteSet kOctetBytes([](char c) { return Ascii::IsHexDigit(c) || IsOneOf(c, "xX"); });
constexpr ByteSet kUnescaped([](char c) { return c > ' ' && c <= '~' && !IsOneOf(c, "<>\"%"); });

// Nothing unless the text is all digits and fits 32 bits. Leading zeros never mean octal.
std::optional<DWORD> ParseNumber(std::string_view digits, int base) {
  const char* end = digits.data() + digits.size();
  DWORD number = 0;
  const auto result = std::from_chars(digits.data(), end, number, base);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return number;
}

Offer FormatAddress(std::optional<DWORD> address) {
  if (!address) return std::nullopt;
  std::string dotted = std::to_string(*address >> 24);
  for (const int shift : {16, 8, 0}) dotted.append(".") += std::to_string(*address >> shift & 0xFF);
  return dotted;
}

std::string_view RemoveUsername(std::string_view host) {
  const std::size_t at = host.find('@');
  return at == host.npos || at == 0 ? host : host.substr(at + 1);
}

// The first three keep their dot.
std::optional<std::array<std::string_view, 4>> SplitOctets(std::string_view host) {
  std::array<std::string_view, 4> octets;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = kOctetBytes.Skip(host, 0);
    if (dot == host.size() || host[dot] != '.') return std::nullopt;
    octets[i] = host.substr(0, dot + 1);
    host.remove_prefix(dot + 1);
  }
  if (kOctetBytes.Skip(host, 0) != host.size()) return std::nullopt;
  octets.back() = host;
  return octets;
}

// Replaces the first place that reads like the octet, with any byte for its dot. In a malformed
// host that need not be the octet itself.
bool ReplaceOctet(std::string& host, std::string_view octet, std::string_view replacement) {
  const std::size_t dotSize = octet.ends_with('.') ? 1 : 0;
  // Unlike std::string::find, memmem takes linear time.
  const void* place =
      memmem(host.data(), host.size() - dotSize, octet.data(), octet.size() - dotSize);
  if (!place) return false;
  host.replace(static_cast<const char*>(place) - host.data(), octet.size(), replacement);
  return true;
}

// Only a lower-case "0x" counts, and only two digits after it; the rest of the octet stays.
Offer DecodeHostHexOctets(std::string_view host) {
  const auto octets = SplitOctets(host);
  if (!octets) return std::nullopt;
  std::string decoded(host);
  bool changed = false;
  for (const std::string_view octet : *octets) {
    if (!octet.starts_with(kHexPrefix)) continue;
    const std::string_view digits = octet.substr(kHexPrefix.size());
    if (const std::optional<BYTE> value = Ascii::HexByteAt(digits, 0)) {
      changed = ReplaceOctet(decoded, octet, std::to_string(*value).append(digits.substr(2)));
    }
  }
  return changed ? Offer(std::move(decoded)) : std::nullopt;
}

Offer DecodeHexHost(std::string_view host) {
  if (host.size() != kHexPrefix.size() + 2 * sizeof(DWORD) ||
      !Ascii::StartsWithIgnoreCase(host, kHexPrefix)) {
    return std::nullopt;
  }
  return FormatAddress(ParseNumber(host.substr(kHexPrefix.size()), 16));
}

Offer DecodeDecHost(std::string_view host) { return FormatAddress(ParseNumber(host, 10)); }

// Appends the normal form of the escape or the unsafe byte that begins `text`; gives its size.
std::size_t AppendEscape(std::string_view text, std::string& output) {
  constexpr std::size_t kEscapeSize = 3;
  const auto code = text.front() == '%' ? Ascii::HexByteAt(text, 1) : std::nullopt;
  if (!code) {
    output += '%';
    if (text.front() != '%') output += Ascii::ToHex(text.substr(0, 1));
    return 1;
  }
  if (*code > ' ' && *code <= '~') {
    output += *code;
  } else if (*code != '\n' && *code != '\r') {
    output += text.substr(0, kEscapeSize);
  }
  return kEscapeSize;
}

}  // namespace

Offer DecodeHost(std::string_view uri) {
  const std::size_t start = WebHostStart(uri);
  const std::size_t path = uri.find('/', start);
  if (start == 0 || path == uri.npos) return std::nullopt;
  const std::string_view host = RemoveUsername(uri.substr(start, path - start));
  for (const auto decode : {DecodeHostHexOctets, DecodeHexHost, DecodeDecHost}) {
    if (const Offer decoded = decode(host)) {
      return std::string(uri.substr(0, start)).append(*decoded).append(uri.substr(path));
    }
  }
  return std::nullopt;
}

void UrlEncode(std::string& uri) {
  std::size_t plain = kUnescaped.Skip(uri, 0);
  if (plain == uri.size()) return;
  std::string encoded;
  encoded.reserve(uri.size());
  std::string_view rest = uri;
  for (; plain < rest.size(); plain = kUnescaped.Skip(rest, 0)) {
    encoded += rest.substr(0, plain);
    rest.remove_prefix(plain + AppendEscape(rest.substr(plain), encoded));
  }
  uri = std::move(encoded.append(rest));
}

}  // namespace ZazeDovo::Engine::Common::Util::UriSteps

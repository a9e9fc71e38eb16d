#include "common/uristeps.h"

#include "common/ascii.h"
#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"

// Each step is defined by patterns, and is held against them on generated URIs.
namespace ZazeDovo::Engine::Common::Util::UriSteps {
namespace {

const std::string kScheme = "(?i)^((?:https?|ftp|cid|mailto|javascript|file):)";

std::vector<std::string> GenerateUris(TextPieces pieces, int maxPieces = 7) {
  return GenerateTexts({"http://", "http://", "HTTPS://", "http:", "ftp://", "file:", "x://", ""},
                       pieces, maxPieces);
}

std::string Rewritten(auto step, std::string uri) {
  step(uri);
  return uri;
}

int ToNumber(std::string_view digits, int base) {
  return std::stoi(std::string(digits), nullptr, base);
}

TEST(UriSteps, OffersByReplacement) {
  const struct {
    Offer (*step)(std::string_view);
    Pattern pattern;
    const char* replacement;
  } steps[] = {
      {HandleSpaceScheme,
       Pattern(kScheme + "//(?:(?:%20)*h(?:%20)*t(?:%20)*t(?:%20)*p(?:%20)*s?|f(?:%20)*t(?:%20)*p|"
                         "cid|mailto|javascript|file):(?:(?:%20)*/){0,2}(.*)"),
       "$1//$2"},
      {ConvertSpaceTriplet, Pattern("%20"), " "},
      {ConvertDotTriplet, Pattern("(?i)%2E"), "."},
      {FixSlashObfuscations, Pattern(kScheme + R"((?:\\+/+|/+\\+)[\\/]*(.*))"), "$1//$2"},
  };
  for (const auto& uri :
       GenerateUris({"%20", "%20", "%2e", "%", "http", "H%20t%20tp", "s:", "f", "tP:", "f%20t%20p",
                     "cid:", ":", "/", "/", "\\", "\n", "$1", "?*"})) {
    for (const auto& [step, pattern, replacement] : steps) {
      ASSERT_EQ(step(uri), pattern.IsIn(uri) ? Offer(pattern.Replace(uri, replacement)) : Offer())
          << uri;
    }
  }
}

TEST(UriSteps, RewritesByReplacement) {
  const struct {
    std::function<void(std::string&)> step;
    Pattern pattern;
    const char* replacement;
  } steps[] = {
      {TrimLeadingSpace, Pattern(R"(^\s+)"), ""},
      {TrimTrailingingSpace, Pattern(R"(\s+$)"), ""},
      {EnforceDblSlashAfterProto, Pattern("(?i)^(https?:)/{0,2}"), "$1//"},
      {EnforceSnglSlashBetweenHostAndParams, Pattern(R"((?i)^(https?://[^/?]+)\?)"), "$1/?"},
      {StripRedirector, Pattern("(?i)^https?://.+?(https?:/{0,2}.+)$"), "$1"},
      {StripDupProtocol, Pattern("(?i)^https?://(https?://)"), "$1"},
  };
  for (std::string uri :
       GenerateUris({"http:", "httpS:", "http://", "/", "?", ":", "a", " ", "\r", "\v", "?*"})) {
    RemoveLinefeed(uri);
    for (const auto& [step, pattern, replacement] : steps) {
      ASSERT_EQ(Rewritten(step, uri), pattern.Replace(uri, replacement)) << uri;
    }
  }
}

TEST(UriSteps, SpaceInHost) {
  const Pattern parts("^([^/]*//)([^/]+)(/.*)"), triplet("%20"), space(R"(\s)");
  for (const auto& uri : GenerateUris({"/", "/", "a", "%20", "%2", "0", " ", "\n", "\v", "?*"})) {
    Offer expected;
    if (const auto match = parts.Find(uri); !match.empty()) {
      const std::string host = space.Replace(triplet.Replace(match[2], ""), "");
      if (host != match[2]) expected = std::string(match[1]).append(host).append(match[3]);
    }
    ASSERT_EQ(StripSpaceInHost(uri), expected) << uri;
  }
}

// The search goes on at each decoded character.
std::string DecodeReferences(const Pattern& reference, int base, std::string text) {
  const auto match = reference.Find(text);
  if (match.empty()) return text;
  const std::size_t start = match[0].data() - text.data();
  const std::string rest =
      static_cast<char>(ToNumber(match[1], base)) + text.substr(start + match[0].size());
  return text.substr(0, start) + DecodeReferences(reference, base, rest);
}

TEST(UriSteps, CharacterReferences) {
  const Pattern decimal(R"(&#0*(3[3-9]|[4-9]\d|1[01]\d|12[0-6]);)");
  const Pattern hexadecimal("(?i)&#x0*(2[1-9]|[3-6][a-f0-9]|7[0-9a-e]);");
  auto texts = GenerateTexts({"&", "&#", "&#x"},
                             {"&#", "&#38;", "&#x26;", "&#35;", "#", "#X", "0", "38;", "26;", "41;",
                              "4294967361;", ";", "?*"},
                             7);
  for (int code = 0; code < 300; ++code) {
    texts.push_back("&#" + std::to_string(code) + ";&#x" + FormatHex(code) + ";");
  }
  for (const auto& text : texts) {
    ASSERT_EQ(Rewritten(HandleHtmlDecEncoding, text), DecodeReferences(decimal, 10, text)) << text;
    ASSERT_EQ(Rewritten(HandleHtmlHexEncoding, text), DecodeReferences(hexadecimal, 16, text))
        << text;
  }
}

TEST(UriSteps, PercentEscapes) {
  const Pattern piece(R"(%[0-9a-fA-F]{2}|[\000-\040\177-\377<>"])");
  const Pattern lineEnd("(?i)%0[ad]"), kept("(?i)%(20|7f|[0189a-f].)");
  const auto normalise = [&](const Pattern::Groups& match) {
    if (match[0].size() == 1) return "%" + Ascii::ToHex(match[0]);
    if (kept.IsIn(match[0])) return lineEnd.Replace(match[0], "");
    return std::string(1, static_cast<char>(ToNumber(match[0].substr(1), 16)));
  };
  for (const auto& text :
       GenerateTexts({"", "%"}, {"%", "%", "0", "1", "2", "7", "a", "D", "e", "F", "-", "?*"}, 8)) {
    ASSERT_EQ(Rewritten(UrlEncode, text), piece.ReplaceEach(text, normalise)) << text;
  }
}

// Each octet is looked for as a pattern, so its dot matches any byte.
Offer DecodeOctets(std::string host) {
  static const Pattern octets(R"((?i)^([0-9a-fx]*\.)([0-9a-fx]*\.)([0-9a-fx]*\.)([0-9a-fx]*)$)");
  static const Pattern hexOctet("^0x([0-9a-fA-F]{2})(.*)");
  const std::string original = host;
  bool decoded = false;
  const auto match = octets.Find(original);
  for (std::size_t i = 1; i < match.size(); ++i) {
    const auto octet = hexOctet.Find(match[i]);
    if (octet.empty()) continue;
    const auto place = Pattern(match[i]).Find(host);
    decoded = !place.empty();
    if (!decoded) continue;
    host.replace(place[0].data() - host.data(), place[0].size(),
                 std::to_string(ToNumber(octet[1], 16)).append(octet[2]));
  }
  return decoded ? Offer(host) : Offer();
}

TEST(UriSteps, HexadecimalOctets) {
  for (const auto& host :
       GenerateTexts({"0x7f.", "a0x7f", "."},
                     {"0x7f", "0x7f.", "0xC0.", "0X01.", "0x1", ".", "1.", "1", "g"}, 6)) {
    const Offer decoded = DecodeOctets(host);
    ASSERT_EQ(DecodeHost("http://" + host + "/"), decoded ? "http://" + *decoded + "/" : Offer())
        << host;
  }
}

TEST(UriSteps, NumericHostsBecomeDottedDecimal) {
  const struct {
    std::string_view uri, expected;
  } cases[] = {
      {"http://3232235777/x", "http://192.168.1.1/x"},
      {"HTTPS://0XC0a80101/", "HTTPS://192.168.1.1/"},
      {"http://u:p@0xC0.0xA8.1.0x01/@", "http://192.168.1.1/@"},
      {"http://00000000000010/", "http://0.0.0.10/"},
      {"http://4294967295/", "http://255.255.255.255/"},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(DecodeHost(uri), expected) << uri;

  for (const auto* uri :
       {"http://4294967296/", "http://1", "http://1:80/", "ftp://1/", "http:///", "http://u@host/",
        "http://@1/", "http://a@b@1/", "http://u@/", "http://-1/", "http://0x7f00001/",
        "http://0x07f000001/", "http://0177.0.0.1/"}) {
    EXPECT_EQ(DecodeHost(uri), std::nullopt) << uri;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Util::UriSteps

#include "common/uriscan.h"

#include "common/addressscanner.h"
#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"

// Each scan is defined by a pattern, and is held against it on generated texts.
namespace ZazeDovo::Engine::Common::Util::UriScan {
namespace {

TEST(UriScan, DomainHint) {
  const Pattern hint(R"(\.(?:[a-zA-Z]{2}|\d+))");
  for (const auto& text : GenerateTexts({""}, {".", "a", "Z", "7", "?*"}, 5)) {
    ASSERT_EQ(HasDomainHint(text), hint.IsIn(text)) << text;
  }
}

TEST(UriScan, Uris) {
  const std::string bytes =
      R"(\;/\?\\@\&\=\+\$\,\[\]\#\|A-Za-z0-9\Q-_.!~*'()\E\x00-\x08\x0b\x0c\x0e-\x1a\x1c-\x1f%\t)";
  const Pattern uri(R"((?i)\b(?:(?:https?|ftp|cid|mailto|javascript|file):[)" + bytes +
                    R"(]|(?<![.=])(?:www\.|ftp\.))[:)" + bytes + "]*");
  for (const auto& text :
       GenerateTexts({""},
                     {"http:", "HTTPS:", "ftp", "cid:", "mailto:", "javascript:", "File:", "wWw",
                      ".", ".", ":", "=", "/", "a", "_", " ", " ", "?*", "?*"},
                     10)) {
    std::vector<std::string> found;
    std::size_t position = 0;
    while (const auto next = FindUri(text, position)) found.emplace_back(*next);
    ASSERT_EQ(found, uri.FindAll(text)) << text;
  }
}

TEST(UriScan, Tags) {
  const Pattern tag(R"((?i)<(?![^>]+\s+(href|src)\s*?=[^>]+)[^>]+>)");
  for (const auto& text : GenerateTexts(
           {"", "<", "<a"},
           {"<", ">", ">", "a", " ", "\n", "\v", "=", "href", " HREF=", " src", "?*"}, 12)) {
    ASSERT_EQ(StripTags(text), tag.Replace(text, "")) << text;
  }
}

TEST(UriScan, DataUris) {
  const Pattern marker("(?i)data:.{1,30}?base64"), dataUri(R"((?i)data:.{1,30}?base64[^"]+(?="))");
  for (const auto& text : GenerateTexts(
           {"", "data:"},
           {"dAta:", "ata:", "Base64", "base64", "\"", "\"", "x", "fourteen bytes", "\n", "?*"},
           10)) {
    ASSERT_EQ(HasDataMarker(text), marker.IsIn(text)) << text;
    ASSERT_EQ(StripDataUris(text), dataUri.Replace(text, "")) << text;
  }
}

TEST(UriScan, Addresses) {
  const std::string word = R"((?:(?>[^(\040)<>@,;:".\\\[\]\000-\037\x80-\xff]+)|)"
                           R"("[^\\\x80-\xff\n\015"]*(?:\\[^\x80-\xff][^\\\x80-\xff\n\015"]*)*"))";
  const std::string label = R"([A-Za-z\d](?:[A-Za-z\d-]*[A-Za-z\d])?)";
  const Pattern address(word + R"((?:\.)" + word + R"()*\s*\@\s*(?:)" + label + R"((?:\.)" + label +
                        R"()*|\[(?:[^\\\x80-\xff\n\015\[\]]|\\[^\x80-\xff])*\]))");
  for (const auto& text : GenerateTexts({"", "\""},
                                        {"a", "b", "@", "@", "@c", ".", "\"", "\"", "\"@", "\\",
                                         "\\\"", "\\\n", "\n", " ", "-", "_", "@[", "]", "?*"},
                                        16, 100'000)) {
    std::vector<std::string> found;
    AddressScanner scanner(text);
    while (const auto next = scanner.Next()) found.emplace_back(*next);
    ASSERT_EQ(found, address.FindAll(text)) << text;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Util::UriScan

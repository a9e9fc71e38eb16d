/*
 * Compares SortAttrs with a plain std::sort over the same attributes. A WrittenAttrs writes the
 * names into one document and keeps a tag that refers to them by offset; both sorts work on copies
 * of that tag, and their results are compared as lists of places in the document. Equal names stay
 * distinguishable that way.
 */
#include "html/attrorder.h"

#include <algorithm>
#include <random>

#include "common/basestring.h"
#include "support/generatedtext.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Html {
namespace {

// A tag with attributes of the given names, written in this order.
class WrittenAttrs final {
 public:
  explicit WrittenAttrs(const std::vector<std::string>& names) : m_document("t ") {
    for (const auto& name : names) {
      m_tag.attrs.push_back({.name = static_cast<std::uint32_t>(m_document.size()),
                             .nameSize = static_cast<std::uint32_t>(name.size())});
      m_document += name + ' ';
    }
    // Set last, because appending to the document may move its storage and leave an earlier view
    // dangling. For the same reason the views in copied tags hold only while this object lives.
    m_tag.name = std::string_view(m_document).substr(0, 1);
  }

  // Where each attribute of `tag` was written, counted from the first.
  std::vector<std::size_t> Places(const Tag& tag) const {
    std::vector<std::size_t> places;
    // The first name starts at offset 2, after "t ", and counts as place 0.
    for (const Attr& attr : tag.attrs) places.push_back(attr.name - m_tag.attrs.front().name);
    return places;
  }

  const Tag& Get() const { return m_tag; }

 private:
  std::string m_document;
  Tag m_tag;
};

std::vector<std::size_t> SortedPlaces(const WrittenAttrs& written) {
  Tag tag = written.Get();
  SortAttrs(tag);
  return written.Places(tag);
}

std::vector<std::size_t> PlainlySortedPlaces(const WrittenAttrs& written) {
  Tag tag = written.Get();
  std::sort(tag.attrs.begin(), tag.attrs.end(), [&](const Attr& a, const Attr& b) {
    const int order = Common::Type::CompareSigned(tag.NameOf(a), tag.NameOf(b));
    // Offsets differ even where names are equal, so the order is total and just one result is
    // right, although std::sort is not stable.
    return order != 0 ? order < 0 : a.name > b.name;
  });
  return written.Places(tag);
}

std::vector<std::string> Numbered(std::string_view prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(std::string(prefix) + std::to_string(i));
  return names;
}

TEST(HtmlAttrOrder, SortsByNameAsSignedBytesAndEqualNamesLastWrittenFirst) {
  const WrittenAttrs written({"b", "\x80", "a", "b", "ab"});
  // The names start at 0, 2, 4, 6 and 8. As a signed byte \x80 is -128 and comes first, then `a`
  // and `ab`, then the later `b` at 6 before the one at 0.
  EXPECT_EQ(SortedPlaces(written), (std::vector<std::size_t>{2, 4, 8, 6, 0}));
}

TEST(HtmlAttrOrder, AgreesWithThePlainSort) {
  std::vector<std::string> bytes;
  for (int byte = 0; byte < 256; ++byte) bytes.insert(bytes.end(), 2, std::string(1, char(byte)));
  std::vector<std::string> chain;
  // Only the length tells these names apart, from 1 to 300 times `a`.
  for (std::size_t size = 1; size <= 300; ++size) chain.push_back(std::string(size, 'a'));
  auto shuffled = Numbered("a", 20'000);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937());
  // The names share 5000 bytes and differ only in the digits after them, and they start out in
  // reverse.
  auto longPrefix = Numbered(std::string(5000, '\xE9'), 200);
  std::ranges::reverse(longPrefix);
  auto generated = GenerateTexts({"a", "A", "\x80", "\x7F"},
                                 {"a", "b", "a", "\xFF", "\x80", "?*", "aaaaaaaaaaaaaaaaaaaa"}, 5);

  const struct {
    std::string_view shape;
    std::vector<std::string> names;
  } cases[] = {
      {"one", {"x"}},
      {"a small tag", {"src", "alt", "ALT", "width", "alt"}},
      {"one name only", std::vector<std::string>(1000, "a")},
      {"every byte twice", bytes},
      {"each name the start of the next", chain},
      {"names that part after a long prefix", longPrefix},
      {"numbers in no order", shuffled},
      {"generated names", generated},
      {"as many as sorted by comparison", {generated.begin(), generated.begin() + 64}},
      {"one more", {generated.begin(), generated.begin() + 65}},
  };
  for (const auto& [shape, names] : cases) {
    const WrittenAttrs written(names);
    // Compares with == inside EXPECT_TRUE, so a failure names the shape without printing the lists
    // of places.
    EXPECT_TRUE(SortedPlaces(written) == PlainlySortedPlaces(written)) << shape;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Html

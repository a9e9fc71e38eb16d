#include "html/attrorder.h"

#include <algorithm>
#include <random>

#include "common/basestring.h"
#include "support/generatedtext.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Html {
namespace {

// Attributes of the given names, written in this order into one document.
class WrittenAttrs final {
 public:
  explicit WrittenAttrs(const std::vector<std::string>& names) {
    for (const auto& name : names) m_document += name + ' ';
    std::size_t start = 0;
    for (const auto& name : names) {
      m_attrs.push_back({std::string_view(m_document).substr(start, name.size()), {}});
      start += name.size() + 1;
    }
  }

  // Where each attribute of `attrs` was written, counted from the first.
  std::vector<std::size_t> Places(const Attrs& attrs) const {
    std::vector<std::size_t> places;
    for (const Attr& attr : attrs) {
      places.push_back(static_cast<std::size_t>(attr.name.data() - m_attrs.front().name.data()));
    }
    return places;
  }

  const Attrs& Get() const { return m_attrs; }

 private:
  std::string m_document;
  Attrs m_attrs;
};

std::vector<std::size_t> SortedPlaces(const WrittenAttrs& written) {
  Attrs attrs = written.Get();
  SortAttrs(attrs);
  return written.Places(attrs);
}

std::vector<std::size_t> PlainlySortedPlaces(const WrittenAttrs& written) {
  Attrs attrs = written.Get();
  std::sort(attrs.begin(), attrs.end(), [](const Attr& a, const Attr& b) {
    const int order = Common::Type::CompareSigned(a.name, b.name);
    return order != 0 ? order < 0 : a.name.data() > b.name.data();
  });
  return written.Places(attrs);
}

std::vector<std::string> Numbered(std::string_view prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(std::string(prefix) + std::to_string(i));
  return names;
}

TEST(HtmlAttrOrder, SortsByNameAsSignedBytesAndEqualNamesLastWrittenFirst) {
  const WrittenAttrs written({"b", "\x80", "a", "b", "ab"});
  EXPECT_EQ(SortedPlaces(written), (std::vector<std::size_t>{2, 4, 8, 6, 0}));
}

TEST(HtmlAttrOrder, AgreesWithThePlainSort) {
  std::vector<std::string> bytes;
  for (int byte = 0; byte < 256; ++byte) bytes.insert(bytes.end(), 2, std::string(1, char(byte)));
  std::vector<std::string> chain;
  for (std::size_t size = 1; size <= 300; ++size) chain.push_back(std::string(size, 'a'));
  auto shuffled = Numbered("a", 20'000);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937());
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
    EXPECT_TRUE(SortedPlaces(written) == PlainlySortedPlaces(written)) << shape;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Html

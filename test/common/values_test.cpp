/*
 * Checks the values that the engine passes around: strings that refer to or own their text, the
 * Variant that holds them along with numbers, lists, maps and sets, and the conversions of numbers
 * and bytes. Much of it guards ownership: copies must not share changes, and moves, growth and
 * self-assignment must not lose text. Sorted sets are compared with a StringSet filled with the
 * same texts, which serves as the model for order and for duplicates.
 */
#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/variant/get.hpp>
#include <cmath>

#include "common/bytes.h"
#include "common/numeric.h"
#include "support/testing.h"

namespace ZazeDovo::Engine {
namespace {

TEST(Strings, CompareAsSignedBytesWithAndWithoutCase) {
  // Bytes count as signed: 0xC3 is -61 and comes before `A`, which is 65. Ignoring case folds only
  // ASCII letters, so 0xC4 and 0xE4 still differ. Results are exactly -1, 0 or 1.
  const struct {
    RefString left;
    std::string_view right;
    int withCase, withoutCase;
  } cases[] = {
      {"abc", "abd", -1, -1}, {"abc", "ab", 1, 1},   {"", "", 0, 0},           {"B", "a", -1, 1},
      {"Key", "key", -1, 0},  {"\xC3", "A", -1, -1}, {"\xC4", "\xE4", -1, -1},
  };
  for (const auto& [left, right, withCase, withoutCase] : cases) {
    EXPECT_EQ(left.Compare(right), withCase) << right;
    EXPECT_EQ(left.Compare(right, true), withoutCase) << right;
    EXPECT_EQ(left.Equals(right, true), withoutCase == 0) << right;
  }
  EXPECT_THAT((StringSet{"a", "\xFF", "A"}), ElementsAre("\xFF", "A", "a"));
  // The differing byte moves through the offsets 0 to 39 with equal text on both sides, so a
  // comparison that takes several bytes at once meets it at every position of a step.
  for (std::string same; same.size() < 40; same += 'x') {
    EXPECT_EQ(QzString(same + "\xFF" + same).Compare(same + "a" + same), -1) << same;
  }
}

TEST(Strings, AReferringStringBecomesIndependentOnlyWhenMadeOwned) {
  std::string source = "text";
  const QzString referring = QzString::Refer(source);
  // Copying a referring string copies the reference only; the Append is what gives `owning` a text
  // of its own. Thus the later change to `source` shows up in `referring`, which is valid only as
  // long as `source` is.
  QzString owning = referring;
  owning.Append("!");
  source[0] = 'n';
  EXPECT_EQ(referring, "next");
  EXPECT_EQ(owning, "text!");
  EXPECT_EQ(owning[4], '!');
  // Index 5 is the place of the closing zero in "text!" and already out of range for GetAt.
  EXPECT_RAISES(VORN_E_INDEX_OUT_OF_RANGE, owning.GetAt(5));
  EXPECT_NE(QzString().GetBuffer(), nullptr);
}

// A string owns its text in place, in a block of its own, or in a standard string handed over;
// the lengths cross from one to the next, also while it grows.
TEST(Strings, AnOwnedTextSurvivesCopiesMovesAndGrowthAtEveryLength) {
  for (const std::size_t length : {0, 1, 15, 22, 23, 24, 100, 4095, 4096, 5000}) {
    std::string expected(length, 'x');
    QzString text = expected;
    QzString copy = text;
    EXPECT_EQ(copy, expected) << length;
    EXPECT_EQ(copy.GetBuffer()[length], '\0') << length;
    // Empty strings are left out, as they may have the same buffer.
    if (length > 0) {
      EXPECT_NE(copy.GetBuffer(), text.GetBuffer()) << length;
    }

    QzString moved = std::move(copy);
    EXPECT_EQ(moved, expected) << length;

    // The pieces have 0 to 6 characters and add up to 115, so the text grows in small uneven
    // steps, some of them empty.
    for (int i = 0; i < 40; ++i) {
      const std::string piece(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
      moved.Append(piece);
      expected += piece;
    }
    // The argument points into the string's own buffer. If growing released the old block before
    // the text was copied out of it, this would read freed memory.
    moved.Append(moved.View());
    expected += expected;
    EXPECT_EQ(moved, expected) << length;
    EXPECT_EQ(moved.GetBuffer()[expected.size()], '\0') << length;
    EXPECT_EQ(text, std::string(length, 'x')) << length;
  }
  for (const std::size_t length : {0, 4, 5, 100}) {
    WideQzString wide = std::wstring(length, L'y');
    wide.Append(L"z");
    EXPECT_EQ(WideQzString(wide), std::wstring(length, L'y') + L"z") << length;
  }
}

TEST(Variant, KeepsMapsAndSetsApartFromEveryCopy) {
  Variant map = VariantMap{{"k", 1}};
  Variant copy = map;
  copy.Get<VariantMap>().try_emplace("l", 2);
  EXPECT_EQ(map.Get<VariantMap>().size(), 1U);
  EXPECT_EQ(copy.Get<VariantMap>().size(), 2U);

  const Variant moved = std::move(copy);
  EXPECT_EQ(moved.Get<VariantMap>().size(), 2U);

  // An empty map takes no box, and grows one when it is written.
  Variant empty = VariantMap{};
  EXPECT_EQ(empty, Variant(VariantMap{}));
  // An empty map and an empty set remain different kinds, even though neither has any elements to
  // tell them apart.
  EXPECT_NE(empty, Variant(StringSet{}));
  empty.Get<VariantMap>().try_emplace("s", 1);
  EXPECT_EQ(empty, Variant(VariantMap{{"s", 1}}));
}

TEST(Variant, HoldsASetInOrderWithOneOfEachText) {
  const Variant built = SortedStrings(std::vector<QzString>{"b", "\xFF", "a", "b", "A", "a"});
  EXPECT_EQ(built, Variant(StringSet{"a", "b", "A", "\xFF"}));
  const auto& set = built.Get<SortedStrings>();
  EXPECT_THAT(set, ElementsAre("\xFF", "A", "a", "b"));
  for (const std::string_view text : {"\xFF", "A", "a", "b"}) EXPECT_TRUE(set.contains(text));
  // The absent texts fall into different gaps: "" and "\xFE" before the first element, "B" between
  // `A` and `a`, "ab" between `a` and `b`. 0xFE is -2 and so comes before 0xFF, which is -1.
  for (const std::string_view text : {"", "B", "ab", "\xFE"}) EXPECT_FALSE(set.contains(text));
  EXPECT_TRUE(SortedStrings(std::vector<QzString>()).empty());
}

TEST(Variant, OrdersTextsThatAgreeForLongAsATreeWould) {
  // The set reads a few bytes of each text at a time: texts agree for several such steps, end
  // where others go on with the least signed byte, and come twice.
  using namespace std::literals;
  // 0x80 is -128, the least signed byte. A text that ends must still come before one that goes on
  // with it, so the end of a text cannot be treated as such a byte.
  const std::string_view tails[] = {""sv,     "a"sv,    "\x80"sv, "\x80\x80"sv,
                                    "\x7F"sv, "\xFF"sv, "\0"sv};
  std::vector<QzString> texts;
  StringSet expected;
  for (const std::size_t agreeing : {0, 1, 6, 7, 8, 13, 14, 15, 20'000}) {
    for (const std::string_view first : tails) {
      for (const std::string_view second : tails) {
        const std::string text = std::string(agreeing, 'x').append(first).append(second);
        // One copy goes into the middle and its twin to the end, which keeps equal texts apart in
        // the input. Both are made with Copy because `text` is gone after this round, while the
        // set is built after the loops.
        texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(texts.size() / 2),
                     QzString::Copy(text));
        texts.push_back(QzString::Copy(text));
        expected.insert(QzString::Copy(text));
      }
    }
  }
  EXPECT_EQ(Variant(SortedStrings(std::move(texts))), Variant(expected));
}

TEST(Variant, OrdersTextsThatShareAnyNumberOfBytesAsATreeWould) {
  // Texts that agree are compared in rounds of bytes, and two that agree once the others have
  // parted are compared at once. Texts share a part of every length up to past the third round,
  // and then part or end at every place of one: all of them together, each twice, and in pairs.
  using namespace std::literals;
  const std::string_view tails[] = {""sv, "a"sv, "\x80"sv, "\x7F"sv, "\xFF"sv, "\0"sv, "xa"sv};
  for (std::size_t shared = 0; shared < 500; ++shared) {
    std::vector<QzString> texts;
    StringSet expected;
    const auto add = [&](const std::string& text) {
      texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(texts.size() / 2),
                   QzString::Copy(text));
      expected.insert(QzString::Copy(text));
    };
    const std::string part(shared, 'x');
    for (std::size_t i = 0; i < std::size(tails); ++i) {
      // Adding `shared` rotates the tails, so their order in the input changes with each length.
      add(part + std::string(tails[(i + shared) % std::size(tails)]));
      add(part + std::string(tails[(i + shared) % std::size(tails)]));
      // The leading letter sets each pair apart from the other texts, so only its two members go
      // on agreeing. When `shared` is a multiple of 7 both get the same tail, and the pair is a
      // duplicate.
      const std::string pair = static_cast<char>('A' + i) + part;
      add(pair + std::string(tails[i]));
      add(pair + std::string(tails[(i + shared) % std::size(tails)]));
    }
    EXPECT_EQ(Variant(SortedStrings(std::move(texts))), Variant(expected)) << shared;
  }
}

TEST(Variant, BuildsTheSetThatATreeWouldHoldAndCountsOnlyWhenFewRepeat) {
  // The room fills again and again. Only the last two texts have few repeats.
  const struct {
    const char* text;
    int (*number)(int i);
    bool counted;
  } cases[] = {
      {"one said over and over", [](int) { return 0; }, false},
      {"7 in turn", [](int i) { return i % 7; }, false},
      {"600 in turn, more than half of the first room", [](int i) { return i * 7919 % 600; },
       false},
      {"ever more, each said some 8 times", [](int i) { return i % (1 + i / 8); }, false},
      {"all different", [](int i) { return i * 7919 % 20'000; }, true},
      {"all different, in order", [](int i) { return 100'000 + i; }, true},
  };
  for (const auto& [text, number, counted] : cases) {
    bool countedAll = false;
    // The builder calls this function to learn the total number of texts. The flag records whether
    // it asked, which it should do only when few texts repeat.
    SortedStrings::Builder builder(20'000, [&] {
      countedAll = true;
      return 20'000;
    });
    StringSet expected;
    for (int i = 0; i < 20'000; ++i) {
      const std::string string = std::to_string(number(i));
      builder.Add(QzString::Copy(string));
      expected.insert(QzString::Copy(string));
    }
    EXPECT_EQ(Variant(std::move(builder).Build()), Variant(expected)) << text;
    EXPECT_EQ(countedAll, counted) << text;
  }
}

TEST(Variant, KeepsLineListsOfEveryLengthThroughCopiesAndMoves) {
  // One line lies in place and more in an array, so each length takes another road.
  for (const std::vector<std::string_view>& lines :
       std::vector<std::vector<std::string_view>>{{}, {"one"}, {"a", "", "c"}}) {
    const Variant original = Lines(lines);
    Variant copy = original;
    Variant moved = std::move(copy);
    EXPECT_THAT(moved.Get<Lines>(), ElementsAreArray(lines));
    EXPECT_EQ(moved, original);
    // Each of the three lengths replaces and is replaced by lists of 0, 1 and 2 lines, first by
    // copying and then by moving. `original` is read again in every round, so a copy that damaged
    // its source would be noticed.
    for (const std::vector<std::string_view>& other :
         std::vector<std::vector<std::string_view>>{{}, {"x"}, {"x", "y"}}) {
      Lines assigned(other);
      assigned = original.Get<Lines>();
      EXPECT_THAT(assigned, ElementsAreArray(lines));
      assigned = Lines(other);
      EXPECT_THAT(assigned, ElementsAreArray(other));
    }
  }
}

TEST(Variant, IsEqualOnlyWithinOneKind) {
  const auto regex = std::make_shared<Regex>("a");
  // A Variant without a value equals false.
  EXPECT_EQ(Variant(), Variant(false));
  EXPECT_EQ(Variant("x"), Variant("x"s));
  EXPECT_EQ(Variant(regex), Variant(regex));
  EXPECT_EQ(Variant(*regex), Variant(Regex("a")));
  EXPECT_EQ(Variant(VariantMap{{"k", VariantList{1, "x"}}}),
            Variant(VariantMap{{"k", VariantList{1, "x"}}}));

  EXPECT_NE(Variant(1), Variant(1.0));
  // A pointer to characters converts to bool more readily than to a class, so without care the
  // literal would be stored as `true`.
  EXPECT_NE(Variant("x"), Variant(true));
  EXPECT_NE(Variant("x"), Variant(WideQzString(L"x")));
  EXPECT_NE(Variant(NAN), Variant(NAN));
  // Shared expressions are compared by pointer, so two with the same pattern differ, while
  // expressions held by value are equal when their patterns are.
  EXPECT_NE(Variant(regex), Variant(std::make_shared<Regex>("a")));
  EXPECT_THROW(Variant(1).Get<double>(), boost::bad_get);
}

TEST(Variant, CanBeAssignedOneOfItsOwnElements) {
  Variant value = VariantList{std::string(100, 'x'), 2};
  // The source lies inside the list that the assignment replaces, so it must be taken out before
  // the list is destroyed.
  value = value.Get<VariantList>()[0];
  EXPECT_EQ(value, Variant(std::string(100, 'x')));
}

TEST(Variant, IsTracedWithItsElementsOnLinesOfTheirOwn) {
  const Variant value = VariantList{true, 0.1234567, VariantMap{{"k", "a\tb\n"}}, StringSet{"s"}};
  TraceLine plain;
  TraceLine escaped;
  // Numbers appear with six significant digits and `true` as 1. The set leaves nothing behind its
  // `3 =`. The tab and the line feed in the map stay as they are, and only VEWS turns them into
  // escapes.
  EXPECT_EQ((plain << value).GetText(),
            "\n[\n   0 = 1\n   1 = 0.123457\n   2 = \n{\n   k => a\tb\n\n}\n   3 = \n]");
  EXPECT_THAT((escaped << VEWS{value}).GetText(), HasSubstr("k => a\\tb\\n\n}"));
}

TEST(Numbers, EveryDoubleConverts) {
  // Saturating cuts the fraction and stops at the limits, while the low word is the integer part
  // modulo 2^32: 2^32 + 1 gives INT32_MAX and 1, and -1 gives -1 and UINT32_MAX. NaN is 0 in both.
  const struct {
    double value;
    std::int32_t saturated;
    std::uint32_t lowWord;
  } cases[] = {
      {3.9, 3, 3},
      {-0.5, 0, 0},
      {-1, -1, UINT32_MAX},
      {NAN, 0, 0},
      {0x1p63, INT32_MAX, 0},
      {-INFINITY, INT32_MIN, 0},
      {0x1p32 + 1, INT32_MAX, 1},
  };
  for (const auto& [value, saturated, lowWord] : cases) {
    EXPECT_EQ(Saturate<std::int32_t>(value), saturated) << value;
    EXPECT_EQ(LowWord(value), lowWord) << value;
  }
  // The fraction is cut before the range is checked, so -0.9 becomes 0 and -1 is the first value
  // to be refused.
  EXPECT_EQ(Narrow<std::uint32_t>(-0.9), 0u);
  EXPECT_THROW(Narrow<std::uint32_t>(0x1p32), boost::numeric::positive_overflow);
  EXPECT_THROW(Narrow<std::uint32_t>(-1), boost::numeric::negative_overflow);
}

TEST(Bytes, FieldsAreReadOnlyWithinTheData) {
  EXPECT_EQ(ReadLittleEndian<WORD>("\1\2\xFF", 1), 0xFF02);
  EXPECT_EQ(ReadBigEndian<WORD>("\1\2\xFF", 1), 0x02FF);
  // Only one byte is left at offset 2, and a WORD needs two. With SIZE_MAX, offset plus size would
  // wrap to 1 and seem to fit, so the bounds check must not rely on that sum.
  EXPECT_RAISES(VORN_E_UNEXPECTED, ReadLittleEndian<WORD>("abc", 2));
  EXPECT_RAISES(VORN_E_UNEXPECTED, ReadBigEndian<WORD>("abc", SIZE_MAX));
}

}  // namespace
}  // namespace ZazeDovo::Engine

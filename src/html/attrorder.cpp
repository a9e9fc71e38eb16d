#include "html/attrorder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "common/basestring.h"

namespace ZazeDovo::Engine::Html {
namespace {

// The sort key of an attribute is its name, then an end that ranks below every byte, then its
// place in the document counted from the end, so that equal names come last written first. A
// radix sort over these keys, in place, spends the same time on each byte. Groups up to this size
// are sorted by comparison, which is faster for them and still bounds the comparisons that each
// attribute takes part in.
constexpr std::size_t kSmallGroup = 256;
// The end, then the bytes from -128 to 127.
constexpr std::size_t kEnd = 0;
constexpr int kFirstByteRank = 1 - std::numeric_limits<signed char>::min();
constexpr std::size_t kRanks = 1 + 256;
constexpr std::size_t kPlaceBytes = sizeof(Attr::name);

using Iterator = Attrs::iterator;

struct Group {
  Iterator begin, end;
  std::size_t depth;  // All keys of the group agree before it.
};

std::size_t KeySize(const Attr& attr) { return attr.nameSize + 1 + kPlaceBytes; }

std::size_t RankAt(const Tag& tag, const Attr& attr, std::size_t depth) {
  const std::string_view name = tag.NameOf(attr);
  if (depth < name.size()) {
    const int rank = static_cast<signed char>(name[depth]) + kFirstByteRank;
    return static_cast<std::size_t>(rank);
  }
  if (depth == name.size()) return kEnd;
  const auto place = static_cast<std::uint32_t>(~attr.name);
  const std::size_t byte = depth - name.size() - 1;
  return static_cast<std::uint8_t>(place >> (8 * (kPlaceBytes - 1 - byte)));
}

void SortByComparison(const Tag& tag, Iterator begin, Iterator end) {
  std::sort(begin, end, [&](const Attr& a, const Attr& b) {
    const int order = Common::Type::CompareSigned(tag.NameOf(a), tag.NameOf(b));
    return order != 0 ? order < 0 : a.name > b.name;
  });
}

// Moves each attribute of the group into the bucket of its rank at the group's depth, in place,
// and gives where each bucket ends. `ranks` has room for the group: the names lie all over the
// document, so each is read once, and the moves follow the ranks kept there.
std::array<Iterator, kRanks> DistributeByRank(const Tag& tag, const Group& group,
                                              std::span<std::uint16_t> ranks) {
  std::array<std::size_t, kRanks> counts{};
  for (auto it = group.begin; it != group.end; ++it) {
    ++counts[ranks[static_cast<std::size_t>(it - group.begin)] = RankAt(tag, *it, group.depth)];
  }
  std::array<Iterator, kRanks> next, ends;
  Iterator start = group.begin;
  for (std::size_t rank = 0; rank < kRanks; ++rank) {
    next[rank] = start;
    ends[rank] = start += static_cast<std::ptrdiff_t>(counts[rank]);
  }
  const auto rankOf = [&](Iterator it) -> std::uint16_t& {
    return ranks[static_cast<std::size_t>(it - group.begin)];
  };
  for (std::size_t rank = 0; rank < kRanks; ++rank) {
    for (; next[rank] != ends[rank]; ++next[rank]) {
      // Sends the attribute here to its bucket until one of this bucket arrives.
      for (std::size_t other = rankOf(next[rank]); other != rank; other = rankOf(next[rank])) {
        std::iter_swap(next[rank], next[other]);
        std::swap(rankOf(next[rank]), rankOf(next[other]));
        ++next[other];
      }
    }
  }
  return ends;
}

}  // namespace

void SortAttrs(Tag& tag) {
  Attrs& attrs = tag.attrs;
  if (attrs.size() < 2) return;
  if (attrs.size() <= kSmallGroup) return SortByComparison(tag, attrs.begin(), attrs.end());
  std::vector<std::uint16_t> ranks(attrs.size());
  std::vector<Group> pending{{attrs.begin(), attrs.end(), 0}};
  while (!pending.empty()) {
    const Group group = pending.back();
    pending.pop_back();
    Iterator begin = group.begin;
    const auto offset = static_cast<std::size_t>(group.begin - attrs.begin());
    const auto size = static_cast<std::size_t>(group.end - group.begin);
    for (const Iterator end :
         DistributeByRank(tag, group, std::span(ranks).subspan(offset, size))) {
      const std::size_t depth = group.depth + 1;
      if (end - begin > static_cast<std::ptrdiff_t>(kSmallGroup) && depth < KeySize(*begin)) {
        pending.push_back({begin, end, depth});
      } else if (end - begin > 1) {
        SortByComparison(tag, begin, end);
      }
      begin = end;
    }
  }
}

}  // namespace ZazeDovo::Engine::Html

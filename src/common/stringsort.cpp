#include "common/stringsort.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/types.h"

namespace ZazeDovo::Engine::Common::Type {
namespace {

// A key holds this many bytes of a string, from its depth on, above one byte that says how many
// bytes the string has there: up to kStep, or kGoesOn if it has more. Bytes are flipped at their
// top bit, so that unsigned keys order as signed bytes do, and a string that ends orders before
// those that go on with the same bytes.
constexpr std::size_t kStep = 7;
constexpr std::uint64_t kGoesOn = kStep + 1;
constexpr std::uint64_t kCountMask = 0xFF;
constexpr BYTE kSignBit = 0x80;
// Marks a string whose text the one before it has. No count is that large.
constexpr std::uint64_t kRepeat = kCountMask;

struct Keyed {
  std::uint64_t key;
  std::size_t index;  // Of the string in the array to sort.
};

// Strings whose first `depth` bytes agree, in keyed[begin, end).
struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t depth;
};

std::uint64_t KeyAt(std::string_view text, std::size_t depth) {
  const std::size_t rest = text.size() - std::min(depth, text.size());
  std::uint64_t key = std::min<std::uint64_t>(rest, kGoesOn);
  for (std::size_t i = 0; i < std::min(rest, kStep); ++i) {
    key |= std::uint64_t{static_cast<BYTE>(static_cast<BYTE>(text[depth + i]) ^ kSignBit)}
           << (8 * (kStep - i));
  }
  return key;
}

// Orders the range by the strings' keys at its depth. Strings of one key that go on make a range
// one step deeper, in the order of the array, whose neighbours lie near one another in memory; of
// those of one key that end there, only the first is kept.
void SortRange(std::span<const QzString> strings, std::vector<Keyed>& keyed, Range range,
               std::vector<Range>& deeper) {
  const auto first = keyed.begin() + static_cast<std::ptrdiff_t>(range.begin);
  const auto last = keyed.begin() + static_cast<std::ptrdiff_t>(range.end);
  for (auto each = first; each != last; ++each) {
    each->key = KeyAt(strings[each->index].View(), range.depth);
  }
  std::sort(first, last, [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  });
  for (auto group = first; group != last;) {
    const auto end =
        std::find_if(group, last, [&](const Keyed& each) { return each.key != group->key; });
    if (end - group > 1 && (group->key & kCountMask) == kGoesOn) {
      deeper.push_back({static_cast<std::size_t>(group - keyed.begin()),
                        static_cast<std::size_t>(end - keyed.begin()), range.depth + kStep});
    } else {
      for (auto repeat = group + 1; repeat != end; ++repeat) repeat->key = kRepeat;
    }
    group = end;
  }
}

// Moves the string that keyed[i] names to place i, along each cycle of the permutation once.
void Permute(std::span<QzString> strings, std::vector<Keyed>& keyed) {
  constexpr std::size_t kPlaced = SIZE_MAX;
  for (std::size_t start = 0; start < strings.size(); ++start) {
    if (keyed[start].index == kPlaced) continue;
    QzString held = std::move(strings[start]);
    std::size_t at = start;
    for (std::size_t from = keyed[at].index; from != start; from = keyed[at].index) {
      strings[at] = std::move(strings[from]);
      keyed[at].index = kPlaced;
      at = from;
    }
    strings[at] = std::move(held);
    keyed[at].index = kPlaced;
  }
}

}  // namespace

std::size_t SortAndDropRepeats(std::span<QzString> strings) {
  std::vector<Keyed> keyed(strings.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) keyed[i].index = i;
  // A list of ranges still to sort rather than recursion: strings may agree for a megabyte.
  std::vector<Range> ranges{{0, keyed.size(), 0}};
  while (!ranges.empty()) {
    const Range range = ranges.back();
    ranges.pop_back();
    SortRange(strings, keyed, range, ranges);
  }
  Permute(strings, keyed);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (keyed[i].key != kRepeat) strings[kept++] = std::move(strings[i]);
  }
  return kept;
}

}  // namespace ZazeDovo::Engine::Common::Type

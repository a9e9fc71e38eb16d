#include "common/stringsort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The string's view is held beside its key, so that a step reads the bytes alone and not the
// string too, which lies elsewhere.
struct Keyed {
  std::uint64_t key;
  std::string_view text;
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

// How many of the first `most` bytes of `a` and `b` agree.
std::size_t AgreeingBytes(const char* a, const char* b, std::size_t most) {
  constexpr std::size_t kBlock = 32;
  std::size_t agreeing = 0;
  while (agreeing + kBlock <= most && std::memcmp(a + agreeing, b + agreeing, kBlock) == 0) {
    agreeing += kBlock;
  }
  while (agreeing < most && a[agreeing] == b[agreeing]) ++agreeing;
  return agreeing;
}

// The depth to which all strings of the range agree, each read once along the bytes that they
// share, in turn: a step of the keys through those bytes would read every string again for each
// seven of them, far from where it read the last one. Each string is compared with the first in
// rounds of bytes that double, and only as far as the others agree, so that strings which part
// soon are read only there.
std::size_t AgreeingDepth(std::span<const Keyed> keyed, std::size_t depth) {
  constexpr std::size_t kFirstRound = 64;
  if (keyed.size() < 2) return depth;
  const std::string_view first = keyed.front().text;
  for (std::size_t round = kFirstRound;; round *= 2) {
    std::size_t agreeing = std::min(round, first.size() - depth);
    for (std::size_t i = 1; i < keyed.size() && agreeing > 0; ++i) {
      const std::string_view text = keyed[i].text;
      agreeing = AgreeingBytes(first.data() + depth, text.data() + depth,
                               std::min(agreeing, text.size() - depth));
    }
    depth += agreeing;
    if (agreeing < round) return depth;
  }
}

// Orders two strings that agree to `depth` and go on, and marks the second as a repeat if they
// are the same. A text that says each thing twice makes many such pairs, and they need no range.
void SortPair(Keyed& a, Keyed& b, std::size_t depth) {
  const std::size_t agreeing =
      depth + AgreeingBytes(a.text.data() + depth, b.text.data() + depth,
                            std::min(a.text.size(), b.text.size()) - depth);
  if (agreeing == a.text.size() && agreeing == b.text.size()) {
    b.key = kRepeat;
  } else if (KeyAt(b.text, agreeing) < KeyAt(a.text, agreeing)) {
    std::swap(a, b);
  }
}

// Orders the range by the strings' keys at the depth to which they all agree. Strings of one key
// that go on make a range one step deeper, in the order of the array, whose neighbours lie near
// one another in memory; of those of one key that end there, only the first is kept.
void SortRange(std::vector<Keyed>& keyed, Range range, std::vector<Range>& deeper) {
  const auto first = keyed.begin() + static_cast<std::ptrdiff_t>(range.begin);
  const auto last = keyed.begin() + static_cast<std::ptrdiff_t>(range.end);
  range.depth = AgreeingDepth(std::span(first, last), range.depth);
  for (auto each = first; each != last; ++each) each->key = KeyAt(each->text, range.depth);
  std::sort(first, last, [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  });
  for (auto group = first; group != last;) {
    const auto end =
        std::find_if(group, last, [&](const Keyed& each) { return each.key != group->key; });
    if ((group->key & kCountMask) != kGoesOn) {
      for (auto repeat = group + 1; repeat != end; ++repeat) repeat->key = kRepeat;
    } else if (end - group == 2) {
      SortPair(group[0], group[1], range.depth + kStep);
    } else if (end - group > 2) {
      deeper.push_back({static_cast<std::size_t>(group - keyed.begin()),
                        static_cast<std::size_t>(end - keyed.begin()), range.depth + kStep});
    }
    group = end;
  }
}

// Moves the first string of each text to the front, in the order of `keyed`, and gives how many
// those are. The strings are taken in that order and put in place in another, and not moved along
// the cycles of the permutation, where each move must wait for the place of the one before.
std::size_t MoveKept(std::span<QzString> strings, const std::vector<Keyed>& keyed) {
  std::vector<QzString> kept;
  kept.reserve(static_cast<std::size_t>(
      std::ranges::count_if(keyed, [](const Keyed& each) { return each.key != kRepeat; })));
  for (const Keyed& each : keyed) {
    if (each.key != kRepeat) kept.push_back(std::move(strings[each.index]));
  }
  std::ranges::move(kept, strings.begin());
  return kept.size();
}

}  // namespace

std::size_t SortAndDropRepeats(std::span<QzString> strings) {
  std::vector<Keyed> keyed(strings.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) keyed[i] = {0, strings[i].View(), i};
  // A list of ranges still to sort rather than recursion: strings may agree for a megabyte.
  std::vector<Range> ranges{{0, keyed.size(), 0}};
  while (!ranges.empty()) {
    const Range range = ranges.back();
    ranges.pop_back();
    SortRange(keyed, range, ranges);
  }
  return MoveKept(strings, keyed);
}

}  // namespace ZazeDovo::Engine::Common::Type

#include "common/variant.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include <boost/variant/get.hpp>

#include "common/ascii.h"
#include "common/stringsort.h"

namespace ZazeDovo::Engine::Common::Type {
namespace {

[[maybe_unused]] const VariantMap& emptyMapAtLoad = Boxed<VariantMap>::Empty();

std::string EscapeWhiteSpace(std::string_view text) {
  using Ascii::ReplaceAll;
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "\t", "\\t"), "\n", "\\n"), "\r", "\\r");
}

TraceLine& WriteList(TraceLine& line, const VariantList& list, bool escape) {
  line << "\n[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    WriteVariant(line << "\n   " << i << " = ", list[i], escape);
  }
  return line << "\n]";
}

TraceLine& WriteLines(TraceLine& line, const Lines& lines, bool escape) {
  line << "\n[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    WriteVariant(line << "\n   " << i << " = ", QzString::Refer(lines[i]), escape);
  }
  return line << "\n]";
}

TraceLine& WriteMap(TraceLine& line, const VariantMap& map, bool escape) {
  line << "\n{";
  for (const auto& [key, value] : map)
    WriteVariant(line << "\n   " << key << " => ", value, escape);
  return line << "\n}";
}

// Where the sentence set looks first for a text, in a table of `places`, a power of two: the top
// bits of a product of its length and of up to eight bytes at each end, which all of them change.
// Texts of a few lengths and letters, which a sum of the length and the two end bytes gave some
// 1,400 places, spread over the table so. Each end is read in one load, or in a few bytes when
// the text is short, and the product is one step, for most texts are short and said again.
std::size_t PlaceOf(std::string_view text, std::size_t places) {
  constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
  std::uint64_t ends = text.size();
  if (text.size() >= sizeof(std::uint64_t)) {
    std::uint64_t front = 0;
    std::uint64_t back = 0;
    std::memcpy(&front, text.data(), sizeof front);
    std::memcpy(&back, text.data() + text.size() - sizeof back, sizeof back);
    ends ^= front ^ std::rotl(back, 29);
  } else if (text.size() >= sizeof(std::uint32_t)) {
    std::uint32_t front = 0;
    std::uint32_t back = 0;
    std::memcpy(&front, text.data(), sizeof front);
    std::memcpy(&back, text.data() + text.size() - sizeof back, sizeof back);
    ends ^= (std::uint64_t{front} << 32 | back) << 8;
  } else if (!text.empty()) {
    const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<BYTE>(text[at])}; };
    ends ^= (byte(0) << 24 | byte(text.size() / 2) << 16 | byte(text.size() - 1) << 8);
  }
  return std::rotl(ends * kGolden, std::countr_zero(places)) & (places - 1);
}

}  // namespace

void ThrowBadGet() { throw boost::bad_get(); }

SortedStrings::SortedStrings(StringSet set) {
  m_strings.reserve(set.size());
  while (!set.empty()) m_strings.push_back(std::move(set.extract(set.begin()).value()));
}

SortedStrings::SortedStrings(std::vector<QzString> strings) : m_strings(std::move(strings)) {
  m_strings.resize(SortAndDropRepeats(m_strings));
  m_strings.shrink_to_fit();
}

// A small room first: the set may hold few strings, said many times.
SortedStrings::Builder::Builder(std::size_t most, std::function<std::size_t()> countAll)
    : m_countAll(std::move(countAll)) {
  m_strings.reserve(std::min<std::size_t>(most, 1024));
  m_dropsRepeats = m_strings.capacity() < most;
  if (m_dropsRepeats) m_found.resize(std::bit_ceil(m_strings.capacity()));
}

// A text that says few things over and over says them in turn: where each was found last time
// is worth a look before a search.
bool SortedStrings::Builder::HoldsInOrder(std::string_view text) {
  const auto sorted = std::span(m_strings).first(m_sorted);
  std::uint32_t& found = m_found[PlaceOf(text, m_found.size())];
  if (found < sorted.size() && std::string_view(sorted[found]) == text) return true;
  const auto at = std::ranges::lower_bound(sorted, text, SignedLess());
  if (at == sorted.end() || std::string_view(*at) != text) return false;
  found = static_cast<std::uint32_t>(at - sorted.begin());
  return true;
}

// A string already among the sorted ones is dropped as it comes, so that a room full of one
// repeat is not sorted again and again. Only new strings reach the room, so how often the text
// repeats itself is told by all the strings that came, and not by the first room, which cannot
// tell a thousand strings said in turn from strings that all differ. Once the room has grown, and
// the different strings are more than half of all that came, few of them repeat, and the room
// grows at once to what all of them need: growing by steps would take twice that for a time.
// Until then it doubles whenever they fill more than half of it.
void SortedStrings::Builder::Add(QzString text) {
  ++m_added;
  if (m_dropsRepeats && HoldsInOrder(text)) return;
  if (m_strings.size() == m_strings.capacity()) {
    SortRoom();
    if (m_roomHasGrown && m_sorted > m_added / 2) {
      m_strings.reserve(m_countAll());
      m_dropsRepeats = false;
    } else if (m_sorted > m_strings.capacity() / 2) {
      m_strings.reserve(2 * m_strings.capacity());
      m_found.assign(std::bit_ceil(m_strings.capacity()), 0);
      m_roomHasGrown = true;
    }
  }
  m_strings.push_back(std::move(text));
}

// Only the strings that came since the last sort are sorted, and then merged with the others.
// Numbered lines bring them in order already, and then they need no sort. When more came than
// were sorted, all are sorted together: a merge compares each string that came with one that lies
// far from it, and reading the fewer sorted ones again costs less.
void SortedStrings::Builder::SortRoom() {
  const std::span came = std::span(m_strings).subspan(m_sorted);
  if (!std::ranges::is_sorted(came, SignedLess())) {
    if (came.size() > m_sorted) {
      m_strings.resize(SortAndDropRepeats(m_strings));
      m_sorted = m_strings.size();
      return;
    }
    m_strings.resize(m_sorted + SortAndDropRepeats(came));
  }
  const auto merged = m_strings.begin() + static_cast<std::ptrdiff_t>(m_sorted);
  std::inplace_merge(m_strings.begin(), merged, m_strings.end(), SignedLess());
  m_strings.erase(
      std::unique(m_strings.begin(), m_strings.end(), std::equal_to<std::string_view>()),
      m_strings.end());
  m_sorted = m_strings.size();
}

SortedStrings SortedStrings::Builder::Build() && {
  SortRoom();
  SortedStrings set;
  set.m_strings = std::move(m_strings);
  set.m_strings.shrink_to_fit();
  return set;
}

bool SortedStrings::contains(std::string_view text) const {
  return std::ranges::binary_search(m_strings, text, SignedLess());
}

Lines::Lines(const std::vector<std::string_view>& lines)
    : Lines(lines.size(), [line = lines.begin()]() mutable { return *line++; }) {}

Lines::Lines(const Lines& other)
    : Lines(other.size(), [line = other.begin()]() mutable { return *line++; }) {}

Lines::Lines(Lines&& other) noexcept { Take(other); }

Lines& Lines::operator=(Lines other) noexcept {
  if (m_size != 1) std::destroy_at(&m_many);
  Take(other);
  return *this;
}

Lines::~Lines() {
  if (m_size != 1) std::destroy_at(&m_many);
}

void Lines::Take(Lines& other) noexcept {
  m_size = std::exchange(other.m_size, 0);
  if (m_size == 1) {
    std::construct_at(&m_one, other.m_one);
    std::construct_at(&other.m_many);
  } else {
    std::construct_at(&m_many, std::move(other.m_many));
  }
}

bool Lines::operator==(const Lines& other) const { return std::ranges::equal(*this, other); }

Variant::Variant() noexcept = default;
Variant::Variant(int value) : m_value(value) {}
Variant::Variant(double value) : m_value(value) {}
Variant::Variant(const char* literal) : m_value(QzString(literal)) {}
Variant::Variant(std::string text) : m_value(QzString(std::move(text))) {}
Variant::Variant(QzString text) : m_value(std::move(text)) {}
Variant::Variant(WideQzString text) : m_value(std::move(text)) {}
Variant::Variant(RegexEngine::Regex regex) : m_value(std::move(regex)) {}
Variant::Variant(VariantMap map) : m_value(Boxed(std::move(map))) {}
Variant::Variant(VariantList list) : m_value(std::move(list)) {}
Variant::Variant(StringSet set) : m_value(SortedStrings(std::move(set))) {}
Variant::Variant(SortedStrings set) : m_value(std::move(set)) {}
Variant::Variant(Lines lines) : m_value(std::move(lines)) {}

Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;
Variant::~Variant() = default;

// Copies first, since `other` may lie inside this value.
Variant& Variant::operator=(const Variant& other) { return *this = Variant(other); }

bool Variant::operator==(const Variant& other) const { return m_value == other.m_value; }

const Variant* FindValue(const VariantMap& map, std::string_view key) {
  const auto found = map.find(key);
  return found != map.end() ? &found->second : nullptr;
}

TraceLine& operator<<(TraceLine& line, const VEWS& escaped) {
  return WriteVariant(line, escaped.value, true);
}

TraceLine& WriteVariant(TraceLine& line, const Variant& value, bool escape) {
  if (const auto* flag = value.GetIf<bool>()) return line << *flag;
  if (const auto* integer = value.GetIf<int>()) return line << *integer;
  if (const auto* number = value.GetIf<double>()) return line << *number;
  if (const auto* list = value.GetIf<VariantList>()) return WriteList(line, *list, escape);
  if (const auto* lines = value.GetIf<Lines>()) return WriteLines(line, *lines, escape);
  if (const auto* map = value.GetIf<VariantMap>()) return WriteMap(line, *map, escape);
  if (const auto* text = value.GetIf<QzString>()) {
    return escape ? line << EscapeWhiteSpace(*text) : line << *text;
  }
  return line;
}

}  // namespace ZazeDovo::Engine::Common::Type

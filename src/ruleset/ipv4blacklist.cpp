/*
 * Finds the mask of an IPv4 address by a binary search in the raw records of a file, reading only
 * those it probes. The address becomes a number in host order, the search counts the ranges that
 * begin at or below it, and the last of those decides the answer.
 */
#include "ruleset/ipv4blacklist.h"

#include <arpa/inet.h>

#include "common/bytes.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

constexpr std::size_t kRecordSize = 12;

struct Range {
  DWORD first;
  DWORD last;
  DWORD mask;
};

Range ReadRange(std::string_view file, std::size_t index) {
  const std::string_view record = file.substr(index * kRecordSize);
  return {ReadLittleEndian<DWORD>(record, 0), ReadLittleEndian<DWORD>(record, 4),
          ReadLittleEndian<DWORD>(record, 8)};
}

// With ranges that begin at 10, 20 and 30, the address 25 moves low from 0 to 2 and then high from
// 3 to 2. The result 2 makes record 1 the one to test.
std::size_t CountRangesStartingUpTo(std::string_view file, DWORD address) {
  std::size_t low = 0;
  for (std::size_t high = file.size() / kRecordSize; low < high;) {
    const std::size_t middle = low + (high - low) / 2;
    if (ReadRange(file, middle).first <= address) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

IPv4BlackList::IPv4BlackList(std::string_view file) : m_file(file) {
  if (file.empty() || file.size() % kRecordSize != 0) Raise(VORN_E_UNEXPECTED);
}

DWORD IPv4BlackList::GetMask(const std::string& address) const {
  const auto mask = TryGetMask(address);
  if (!mask) Raise(VORN_E_UNEXPECTED);
  return *mask;
}

// Nothing checks that the ranges are apart: of overlapping ones, only the last to begin counts.
std::optional<DWORD> IPv4BlackList::TryGetMask(const std::string& address) const {
  // INADDR_NONE has all its bits set, so it is the same in either byte order and can be compared
  // after ntohl.
  const DWORD number = ntohl(inet_addr(address.c_str()));
  if (number == INADDR_NONE) return std::nullopt;
  const std::size_t count = CountRangesStartingUpTo(m_file, number);
  if (count == 0) return 0;
  const Range range = ReadRange(m_file, count - 1);
  return number <= range.last ? range.mask : 0;
}

}  // namespace ZazeDovo::Engine::RuleSet

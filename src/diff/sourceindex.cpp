#include "diff/sourceindex.h"

#include <algorithm>

namespace ZazeDovo::Engine::Diff {
namespace {

constexpr std::size_t kWindowSize = 8;

// A weak hash, but its collisions decide which short matches are found, and so the diff's bytes.
DWORD HashWindow(std::string_view bytes) {
  DWORD hash = 0;
  for (const BYTE byte : bytes.substr(0, kWindowSize)) hash ^= DWORD{byte} << (8 * (byte % 4));
  return hash;
}

}  // namespace

SourceIndex::SourceIndex(std::string_view source) : m_source(source) {
  m_windows.reserve(source.size());
  for (DWORD position = 0; position + kWindowSize <= source.size(); ++position) {
    m_windows.emplace_back(HashWindow(source.substr(position)), position);
  }
  std::sort(m_windows.begin(), m_windows.end());
}

auto SourceIndex::FindLongestMatch(std::string_view wanted) const -> Match {
  Match best;
  if (wanted.size() <= kWindowSize) {
    for (DWORD position = 0; Consider(position, wanted, best);) ++position;
    return best;
  }
  const DWORD hash = HashWindow(wanted);
  auto window = std::lower_bound(m_windows.begin(), m_windows.end(), std::pair(hash, DWORD{0}));
  for (; window != m_windows.end() && window->first == hash; ++window) {
    if (!Consider(window->second, wanted, best)) break;
  }
  return best;
}

// Takes the candidate when it is better. False when neither it nor any later one can be.
bool SourceIndex::Consider(DWORD position, std::string_view wanted, Match& best) const {
  const std::string_view offered = m_source.substr(position, wanted.size());
  if (offered.size() <= best.length) return false;
  if (offered[best.length] == wanted[best.length]) {
    const auto end = std::mismatch(offered.begin(), offered.end(), wanted.begin()).first;
    const auto length = static_cast<DWORD>(end - offered.begin());
    if (length > best.length) best = {position, length};
  }
  return true;
}

}  // namespace ZazeDovo::Engine::Diff

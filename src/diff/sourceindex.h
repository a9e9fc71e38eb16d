#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "common/types.h"

namespace ZazeDovo::Engine::Diff {

// Finds the places where a source, which must outlive it, offers the next bytes of a target.
class SourceIndex final {
 public:
  struct Match {
    DWORD position = 0;
    DWORD length = 0;
  };

  explicit SourceIndex(std::string_view source);

  // The longest match for the front of `wanted`, at the lowest position. One of fewer than eight
  // bytes may be missed, unless no more than eight are wanted.
  Match FindLongestMatch(std::string_view wanted) const;

 private:
  bool Consider(DWORD position, std::string_view wanted, Match& best) const;

  std::string_view m_source;
  std::vector<std::pair<DWORD, DWORD>> m_windows;  // Hash and position, sorted.
};

}  // namespace ZazeDovo::Engine::Diff

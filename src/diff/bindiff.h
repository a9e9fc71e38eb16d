#pragma once

#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Diff {

// Binary diffs, which turn one version of a file (the source) into the next (the target).
class BinDiff final {
 public:
  BinDiff() = delete;

  // The target. Raises VORN_E_FAIL for a diff that is cut, malformed or made for a source of
  // another size. A diff has no checksum: verify the result.
  static std::string Apply(std::string_view source, std::string_view diff);

  // Raises VORN_E_FAIL when memory runs out or a file has 2 GiB or more.
  static std::string Create(std::string_view source, std::string_view target);
};

}  // namespace ZazeDovo::Engine::Diff

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Updater {

// The header block of a tar member, ustar or old-style. Its checksum and type are ignored.
class TarHeader final {
 public:
  static constexpr std::size_t kBlockSize = 512;

  // Takes a whole block. Another format, the tar command's own included, raises
  // VORN_E_UNSUPPORTED_FORMAT, and a number that is not octal VORN_E_UNEXPECTED.
  explicit TarHeader(std::string_view block);

  // With its prefix, and not normalised: "./inventory" is not "inventory".
  const std::string& GetName() const { return m_name; }
  std::uint64_t GetSize() const { return m_size; }

 private:
  std::string m_name;
  std::uint64_t m_size;
};

}  // namespace ZazeDovo::Engine::Updater

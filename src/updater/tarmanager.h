#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Updater {

// The payload of each member by its name; of two with one name, the later.
using TarEntryMap = std::map<std::string, std::string_view, std::less<>>;

// The index of a tar archive in memory, which must outlive it. Names are only keys: nothing is
// extracted or linked by them.
class TarManager final {
 public:
  static constexpr std::size_t kMaxArchiveSize = std::numeric_limits<std::int32_t>::max();

  // Reads up to the first block of NUL bytes. An archive that is cut before it raises
  // VORN_E_UNEXPECTED, a member of 2 GiB or more is a range error; see also TarHeader.
  explicit TarManager(std::string_view archive);

  const TarEntryMap& GetEntries() const { return m_entries; }

  // Raises VORN_E_UNEXPECTED when there is no such member.
  std::string_view GetPayload(std::string_view name) const;

 private:
  TarEntryMap m_entries;
};

}  // namespace ZazeDovo::Engine::Updater

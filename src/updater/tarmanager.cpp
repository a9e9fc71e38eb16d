#include "updater/tarmanager.h"

#include "common/error.h"
#include "common/numeric.h"
#include "updater/tarheader.h"

namespace ZazeDovo::Engine::Updater {
namespace {

// Removes the blocks that hold `size` bytes from the front of the archive, and gives those bytes.
std::string_view TakeBlocks(std::string_view& archive, std::size_t size) {
  constexpr std::uint64_t kBlock = TarHeader::kBlockSize;
  const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
  if (padded > archive.size()) Raise(VORN_E_UNEXPECTED);
  const std::string_view bytes = archive.substr(0, size);
  archive.remove_prefix(padded);
  return bytes;
}

}  // namespace

TarManager::TarManager(std::string_view archive) {
  while (true) {
    const std::string_view block = TakeBlocks(archive, TarHeader::kBlockSize);
    if (block.find_first_not_of('\0') == block.npos) return;
    const TarHeader header(block);
    m_entries[header.GetName()] = TakeBlocks(archive, Narrow<std::int32_t>(header.GetSize()));
  }
}

std::string_view TarManager::GetPayload(std::string_view name) const {
  const auto entry = m_entries.find(name);
  if (entry == m_entries.end()) Raise(VORN_E_UNEXPECTED);
  return entry->second;
}

}  // namespace ZazeDovo::Engine::Updater

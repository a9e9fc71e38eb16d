#include "common/immutablehashlist.h"

#include "common/hashtypes.h"
#include "common/immutablehashtableimpl.h"

namespace ZazeDovo::Engine::Common::Containers {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kMagicAndVersion = "QzHashes\00001\0"sv;
constexpr std::size_t kHeaderSize = 24;

enum class Algorithm : DWORD { Sha1, BitJumble, Lookup32, Lookup64 };
enum class Layout : DWORD { SortedArray, Table };

struct Header {
  DWORD count;
  Algorithm algorithm;
  Layout layout;
};

Header ParseHeader(std::string_view file) {
  if (file.size() < kHeaderSize) Raise(VORN_E_UNEXPECTED);
  if (!file.starts_with(kMagicAndVersion)) Raise(VORN_E_HASH_LIST_MALFORMED);
  return {ReadLittleEndian<DWORD>(file, 12), Algorithm{ReadLittleEndian<DWORD>(file, 16)},
          Layout{ReadLittleEndian<DWORD>(file, 20)}};
}

template <template <class> class ImplType>
std::unique_ptr<IImmutableHashList> CreateForAlgo(const Header& header, std::string_view body) {
  switch (header.algorithm) {
    case Algorithm::Sha1:
      return std::make_unique<ImplType<Sha1Hash>>(body, header.count);
    case Algorithm::BitJumble:
      return std::make_unique<ImplType<BitJumbleHash>>(body, header.count);
    case Algorithm::Lookup32:
      return std::make_unique<ImplType<Lookup32Hash>>(body, header.count);
    case Algorithm::Lookup64:
      return std::make_unique<ImplType<Lookup64Hash>>(body, header.count);
  }
  Raise(VORN_E_HASH_LIST_MALFORMED);
}

std::unique_ptr<IImmutableHashList> CreateList(std::string_view file) {
  const Header header = ParseHeader(file);
  const std::string_view body = file.substr(kHeaderSize);
  switch (header.layout) {
    case Layout::SortedArray:
      return CreateForAlgo<ImmutableHashArrayImpl>(header, body);
    case Layout::Table:
      return CreateForAlgo<ImmutableHashTableImpl>(header, body);
  }
  Raise(VORN_E_HASH_LIST_MALFORMED);
}

}  // namespace

ImmutableHashList::ImmutableHashList(std::string_view file) : m_list(CreateList(file)) {}

}  // namespace ZazeDovo::Engine::Common::Containers

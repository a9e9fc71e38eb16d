#pragma once

#include <memory>
#include <string_view>

#include "common/types.h"

namespace ZazeDovo::Engine::Common::Containers {

// One of the two layouts of a hash-list file, with one of the hash types.
class IImmutableHashList {
 public:
  virtual ~IImmutableHashList() = default;
  virtual bool Contains(std::string_view key) const = 0;
  virtual DWORD GetCount() const = 0;  // Entries of an array, slots of a table.
};

// A read-only set of keys, searched in place in the bytes of a hash-list file. Any number of
// threads may search at once.
class ImmutableHashList final {
 public:
  // Borrows `file`. Raises VORN_E_UNEXPECTED when it is shorter than a header, and
  // VORN_E_HASH_LIST_MALFORMED when the header is wrong or does not fit the rest.
  explicit ImmutableHashList(std::string_view file);

  // A table without an empty slot answers an absent key with VORN_E_HASH_TABLE_FULL.
  bool Exists(std::string_view key) const { return m_list->Contains(key); }

  DWORD GetCount() const { return m_list->GetCount(); }

 private:
  std::unique_ptr<const IImmutableHashList> m_list;
};

}  // namespace ZazeDovo::Engine::Common::Containers

#include "lua/luamemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "common/sanitizers.h"
#include "lua/luaapi.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// What the Lua library itself reports before the process ends.
int ReportPanic(lua_State* state) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
               lua_tostring(state, -1));
  return 0;
}

}  // namespace

LuaMemory::~LuaMemory() {
  while (m_lastSlab) std::free(std::exchange(m_lastSlab, m_lastSlab->next));
}

lua_State* LuaMemory::NewState(LuaMemory& memory) {
  lua_State* state = lua_newstate(Allocate, &memory);
  if (state) lua_atpanic(state, ReportPanic);
  return state;
}

void* LuaMemory::Allocate(void* memory, void* block, std::size_t oldSize, std::size_t newSize) {
  if constexpr (kAddressSanitizer) {
    if (newSize > 0) return std::realloc(block, newSize);
    std::free(block);
    return nullptr;
  }
  return static_cast<LuaMemory*>(memory)->Resize(block, oldSize, newSize);
}

// Lua passes the size that it asked for when it gives a block back, so the size says where the
// block came from. A block is null exactly when its old size is 0.
void* LuaMemory::Resize(void* block, std::size_t oldSize, std::size_t newSize) {
  if (newSize == 0) {
    Give(block, oldSize);
    return nullptr;
  }
  if (block && IsSmall(oldSize) && IsSmall(newSize) && ClassOf(oldSize) == ClassOf(newSize)) {
    return block;
  }
  if (!IsSmall(newSize) && (!block || !IsSmall(oldSize))) return std::realloc(block, newSize);
  void* resized = IsSmall(newSize) ? Take(newSize) : std::malloc(newSize);
  if (!resized) return nullptr;
  if (block) {
    std::memcpy(resized, block, std::min(oldSize, newSize));
    Give(block, oldSize);
  }
  return resized;
}

void* LuaMemory::Take(std::size_t size) {
  Link*& first = m_free[ClassOf(size)];
  if (first) return std::exchange(first, first->next);
  const std::size_t blockSize = ClassOf(size) * kGrain;
  if (m_unusedSize < blockSize) {
    void* slab = std::malloc(kSlabSize);
    if (!slab) return nullptr;
    m_lastSlab = new (slab) Link{m_lastSlab};
    m_unused = static_cast<char*>(slab) + kGrain;
    m_unusedSize = kSlabSize - kGrain;
  }
  m_unusedSize -= blockSize;
  return std::exchange(m_unused, m_unused + blockSize);
}

void LuaMemory::Give(void* block, std::size_t size) {
  if (!block) return;
  if (!IsSmall(size)) {
    std::free(block);
    return;
  }
  Link*& first = m_free[ClassOf(size)];
  first = new (block) Link{first};
}

}  // namespace ZazeDovo::Engine::Lua

#pragma once

#include <cstddef>

struct lua_State;

namespace ZazeDovo::Engine::Lua {

// The memory of one interpreter. Small blocks come from slabs of its own and go back to lists of
// its own, so a full collection frees them without locks and without touching the memory of the
// interpreters that other threads run; large blocks come from malloc. Used by one thread at a
// time, as its interpreter is. Under AddressSanitizer every block comes from malloc, so that the
// sanitizer sees each one.
class LuaMemory final {
 public:
  LuaMemory() = default;
  ~LuaMemory();
  LuaMemory(const LuaMemory&) = delete;
  LuaMemory& operator=(const LuaMemory&) = delete;

  // A new interpreter that allocates from `memory`, which must outlive it; null when there is no
  // memory for it. An error outside a protected call is reported as the Lua library does.
  static lua_State* NewState(LuaMemory& memory);

 private:
  // A block on a free list, and the head of a slab, which links the slabs.
  struct Link {
    Link* next;
  };

  static constexpr std::size_t kGrain = 16;  // Lua needs 8-byte alignment; malloc gives 16.
  static constexpr std::size_t kLargestSmall = 512;
  static constexpr std::size_t kSlabSize = 64 * 1024;

  // The allocation function of Lua: frees when `newSize` is 0, else allocates or resizes.
  static void* Allocate(void* memory, void* block, std::size_t oldSize, std::size_t newSize);

  void* Resize(void* block, std::size_t oldSize, std::size_t newSize);
  void* Take(std::size_t size);
  void Give(void* block, std::size_t size);

  static std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }
  static bool IsSmall(std::size_t size) { return size <= kLargestSmall; }

  Link* m_free[kLargestSmall / kGrain + 1] = {};
  Link* m_lastSlab = nullptr;
  char* m_unused = nullptr;
  std::size_t m_unusedSize = 0;
};

}  // namespace ZazeDovo::Engine::Lua

#pragma once

#include <array>
#include <cstddef>

struct lua_State;

namespace ZazeDovo::Engine::Lua {

// The memory of one interpreter. Small blocks come from slabs of its own, one block size to a
// slab, so a full collection frees them without locks and without touching the memory of the
// interpreters that other threads run; large blocks come from malloc. Used by one thread at a
// time, as its interpreter is; it may close on any thread. The slabs lie apart from the heap, and
// a closed interpreter's slabs serve the next interpreters. Under AddressSanitizer every block
// comes from malloc, so that the sanitizer sees each one.
//
// Lua's collector walks all its objects at every cycle, in the order in which they were made. It
// reads memory in order, and so fast, only where objects made one after another lie side by side.
// New blocks are therefore taken in the order of addresses from one slab at a time, and a slab is
// taken again once it is empty. A slab of which a third is free is taken again too, but only when
// more than a third of all the slabs' blocks of that size are free. So a size adds a slab only
// while at least two thirds of its blocks are in use: it never holds more than half as much again
// as the most that its blocks in use have needed, and a slab more.
class LuaMemory final {
 public:
  LuaMemory() = default;
  ~LuaMemory();
  LuaMemory(const LuaMemory&) = delete;
  LuaMemory& operator=(const LuaMemory&) = delete;

  // A new interpreter that allocates from `memory`, which must outlive it; null when there is no
  // memory for it. An error outside a protected call is reported as the Lua library does.
  static lua_State* NewState(LuaMemory& memory);

  // For after a full collection: each block size keeps a few empty slabs, or as many as it has in
  // use if that is more, and gives the others back to all interpreters.
  void GiveBackEmptySlabs();

 private:
  static constexpr std::size_t kGrain = 16;  // Lua needs 8-byte alignment; malloc gives 16.
  static constexpr std::size_t kLargestSmall = 512;

  struct Slab;

  // The slabs of one block size. Blocks are taken from `current` while it has any; each stack
  // lists the slabs that became empty or a third free since they were last current, perhaps stale.
  struct SizeClass {
    Slab* all = nullptr;
    Slab* current = nullptr;
    Slab* empty = nullptr;
    Slab* partlyFree = nullptr;
    std::size_t blocks = 0;
    std::size_t freeBlocks = 0;
  };

  // The allocation function of Lua: frees when `newSize` is 0, else allocates or resizes.
  static void* Allocate(void* memory, void* block, std::size_t oldSize, std::size_t newSize);

  void* Resize(void* block, std::size_t oldSize, std::size_t newSize);
  void* Take(std::size_t size);
  void Give(void* block, std::size_t size);
  static Slab* NextSlab(SizeClass& sizeClass, std::size_t blockSize);
  static void ListFreeSlabs(SizeClass& sizeClass);

  static std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }
  static bool IsSmall(std::size_t size) { return size <= kLargestSmall; }

  std::array<SizeClass, kLargestSmall / kGrain + 1> m_classes{};
};

}  // namespace ZazeDovo::Engine::Lua

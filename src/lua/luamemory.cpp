#include "lua/luamemory.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "common/forksafety.h"
#include "common/sanitizers.h"
#include "lua/luaapi.h"

namespace ZazeDovo::Engine::Lua {
namespace {

constexpr std::size_t kSlabSize = 8 * 1024;  // Slabs are aligned to their size.
constexpr std::size_t kBitsPerWord = 64;
constexpr std::size_t kFreeShare = 3;  // A slab of which a third is free is taken again.

constexpr std::size_t kRegionSize = std::size_t{1} << 20;  // Mapped at a time.
// Idle slabs that nobody took for that long give their pages back to the system, but for a few.
// Fewer than the most keep them at any time.
constexpr auto kIdleTime = std::chrono::seconds(1);
constexpr std::size_t kFewWarmSlabs = 32;
constexpr std::size_t kMostWarmSlabs = 512;
// An interpreter keeps that many empty slabs of a size: ordinary scans then neither give back
// slabs nor take them.
constexpr std::size_t kKeptEmptySlabs = 16;

// The slabs of all interpreters. A host that reloads its rule set closes interpreters and builds
// new ones all the time, on any thread. Slabs from malloc would each leave a hole in the heap for
// their alignment and, once given back, holes among the blocks that scans had taken meanwhile, so
// the heap would grow far beyond what is in use. Slabs therefore come from regions mapped apart
// from the heap, and those that interpreters give back wait for the next to need one. Giving
// their pages back to the system costs a call and, for the next user, page faults, so only the
// slabs that stayed idle for a while do it; they stay mapped.
class SlabStore final {
 public:
  struct Link {
    Link* next;
  };

  // A slab aligned to its size, the one given back last; null when no memory is left.
  void* Take() {
    const std::scoped_lock lock(m_mutex);
    if (m_idle.empty()) {
      if (m_unused == m_end && !MapRegion()) return nullptr;
      return std::exchange(m_unused, m_unused + kSlabSize);
    }
    char* slab = m_idle.back();
    m_idle.pop_back();
    m_cold = std::min(m_cold, m_idle.size());
    m_fewestWarm = std::min(m_fewestWarm, CountWarm());
    return slab;
  }

  // Takes back a chain of slabs, each of which begins with its link.
  void Give(Link* slabs) noexcept {
    const std::scoped_lock lock(m_mutex);
    while (slabs) m_idle.push_back(reinterpret_cast<char*>(std::exchange(slabs, slabs->next)));
    std::size_t idleLong = CountWarm() > kMostWarmSlabs ? CountWarm() - kMostWarmSlabs : 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_since >= kIdleTime) {
      if (m_fewestWarm > kFewWarmSlabs) idleLong = std::max(idleLong, m_fewestWarm - kFewWarmSlabs);
      m_since = now;
      m_fewestWarm = SIZE_MAX;
    }
    Forget(idleLong);
    m_fewestWarm = std::min(m_fewestWarm, CountWarm());
  }

 private:
  static constexpr std::size_t kSlabsPerRegion = kRegionSize / kSlabSize;

  // m_idle lists the cold slabs first, then the warm ones from the one given back first.
  std::size_t CountWarm() const { return m_idle.size() - m_cold; }

  // Gives back the pages of the warm slabs given back first, in runs of adjacent ones.
  void Forget(std::size_t count) {
    const auto slabs = std::span(m_idle).subspan(m_cold, count);
    std::ranges::sort(slabs);
    for (auto run = slabs.begin(); run != slabs.end();) {
      auto end = run + 1;
      while (end != slabs.end() && *end == *(end - 1) + kSlabSize) ++end;
      madvise(*run, static_cast<std::size_t>(end - run) * kSlabSize, MADV_DONTNEED);
      run = end;
    }
    m_cold += count;
  }

  // Also makes room to list every slab as idle, so that giving slabs back allocates nothing.
  bool MapRegion() {
    try {
      const std::size_t slabs = m_mappedSlabs + kSlabsPerRegion;
      if (m_idle.capacity() < slabs) m_idle.reserve(std::max(slabs, 2 * m_idle.capacity()));
    } catch (const std::bad_alloc&) {
      return false;
    }
    void* region = mmap(nullptr, kRegionSize + kSlabSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return false;
    const auto start =
        (reinterpret_cast<std::uintptr_t>(region) + kSlabSize - 1) & ~(kSlabSize - 1);
    m_unused = reinterpret_cast<char*>(start);
    m_end = m_unused + kRegionSize;
    m_mappedSlabs += kSlabsPerRegion;
    return true;
  }

  Threads::ForkSafeMutex m_mutex;
  std::vector<char*> m_idle;  // Not linked: a link would bring a cold slab's page back.
  std::size_t m_cold = 0;
  std::size_t m_fewestWarm = 0;  // Since m_since; at most CountWarm().
  std::chrono::steady_clock::time_point m_since;
  std::size_t m_mappedSlabs = 0;
  char* m_unused = nullptr;  // The rest of the last region.
  char* m_end = nullptr;
};

// Never destroyed, so that an interpreter may close after the library's static objects have gone.
SlabStore& GetSlabStore() {
  static auto* const store = new SlabStore;
  return *store;
}

// Made with the library: its mutex may not be made where a thread holds one that a fork waits for,
// and interpreters are made anywhere.
[[maybe_unused]] const SlabStore& storeAtLoad = GetSlabStore();

// What the Lua library itself reports before the process ends.
int ReportPanic(lua_State* state) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
               lua_tostring(state, -1));
  return 0;
}

}  // namespace

// A slab of blocks of one size, with a bit for each block in use.
struct LuaMemory::Slab {
  static constexpr std::size_t kWords = kSlabSize / kGrain / kBitsPerWord;

  Slab* next;  // In SizeClass::all.
  Slab* nextEmpty = nullptr;
  Slab* nextPartlyFree = nullptr;
  bool inEmpty = false;
  bool inPartlyFree = false;
  std::size_t blockSize;
  std::size_t blockCount;
  std::size_t freeCount;
  std::size_t word = 0;  // No block before this word is free.
  std::array<std::uint64_t, kWords> used{};

  Slab(Slab* following, std::size_t size)
      : next(following),
        blockSize(size),
        blockCount((kSlabSize - HeaderSize()) / size),
        freeCount(blockCount) {
    // The bits beyond the last block count as used.
    for (std::size_t index = blockCount; index < kWords * kBitsPerWord; ++index) Mark(index);
  }

  static Slab* Of(void* block) {
    const auto offset = reinterpret_cast<std::uintptr_t>(block) & (kSlabSize - 1);
    return reinterpret_cast<Slab*>(static_cast<char*>(block) - offset);
  }

  bool IsEmpty() const { return freeCount == blockCount; }
  bool IsPartlyFree() const { return kFreeShare * freeCount >= blockCount; }

  // The free block of the lowest address; the slab must have one.
  void* Take() {
    while (used[word] == ~std::uint64_t{0}) ++word;
    const auto index = word * kBitsPerWord + static_cast<std::size_t>(std::countr_one(used[word]));
    Mark(index);
    --freeCount;
    return GetBlocks() + index * blockSize;
  }

  void Give(void* block) {
    const auto index =
        static_cast<std::size_t>(static_cast<char*>(block) - GetBlocks()) / blockSize;
    used[index / kBitsPerWord] &= ~Bit(index);
    word = std::min(word, index / kBitsPerWord);
    ++freeCount;
  }

  // Pops slabs off a stack until one that `fits` comes; null when none is left.
  template <Slab* Slab::*Next, bool Slab::*Listed, class Fits>
  static Slab* PopFitting(Slab*& top, Fits fits) {
    while (Slab* slab = top) {
      top = std::exchange(slab->*Next, nullptr);
      slab->*Listed = false;
      if (fits(*slab)) return slab;
    }
    return nullptr;
  }

  template <Slab* Slab::*Next, bool Slab::*Listed>
  static void Push(Slab*& top, Slab& slab) {
    if (slab.*Listed) return;
    slab.*Listed = true;
    slab.*Next = std::exchange(top, &slab);
  }

 private:
  static constexpr std::size_t HeaderSize() {
    return (sizeof(Slab) + kGrain - 1) / kGrain * kGrain;
  }
  static std::uint64_t Bit(std::size_t index) { return std::uint64_t{1} << index % kBitsPerWord; }
  void Mark(std::size_t index) { used[index / kBitsPerWord] |= Bit(index); }
  char* GetBlocks() { return reinterpret_cast<char*>(this) + HeaderSize(); }
};

LuaMemory::~LuaMemory() {
  SlabStore::Link* chain = nullptr;
  for (const SizeClass& sizeClass : m_classes) {
    for (Slab* slab = sizeClass.all; slab;) {
      chain = new (std::exchange(slab, slab->next)) SlabStore::Link{chain};
    }
  }
  if (chain) GetSlabStore().Give(chain);
}

void LuaMemory::GiveBackEmptySlabs() {
  SlabStore::Link* chain = nullptr;
  for (SizeClass& sizeClass : m_classes) {
    if (!sizeClass.all) continue;
    const std::size_t blocksPerSlab = sizeClass.all->blockCount;
    if (sizeClass.freeBlocks / blocksPerSlab <= kKeptEmptySlabs) continue;
    std::size_t empty = 0;
    for (const Slab* slab = sizeClass.all; slab; slab = slab->next) empty += slab->IsEmpty();
    const std::size_t inUse = sizeClass.blocks / blocksPerSlab - empty;
    std::size_t kept = 0;
    for (Slab** link = &sizeClass.all; Slab* slab = *link;) {
      if (!slab->IsEmpty() || slab == sizeClass.current ||
          kept++ < std::max(kKeptEmptySlabs, inUse)) {
        link = &slab->next;
        continue;
      }
      *link = slab->next;
      sizeClass.blocks -= blocksPerSlab;
      sizeClass.freeBlocks -= blocksPerSlab;
      chain = new (slab) SlabStore::Link{chain};
    }
    ListFreeSlabs(sizeClass);
  }
  if (chain) GetSlabStore().Give(chain);
}

// Lists anew the slabs that are empty or a third free, as Give would have.
void LuaMemory::ListFreeSlabs(SizeClass& sizeClass) {
  sizeClass.empty = nullptr;
  sizeClass.partlyFree = nullptr;
  for (Slab* slab = sizeClass.all; slab; slab = slab->next) {
    slab->inEmpty = slab->inPartlyFree = false;
    if (slab == sizeClass.current) continue;
    if (slab->IsEmpty()) Slab::Push<&Slab::nextEmpty, &Slab::inEmpty>(sizeClass.empty, *slab);
    if (slab->IsPartlyFree()) {
      Slab::Push<&Slab::nextPartlyFree, &Slab::inPartlyFree>(sizeClass.partlyFree, *slab);
    }
  }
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
  SizeClass& sizeClass = m_classes[ClassOf(size)];
  Slab* slab = sizeClass.current;
  if (!slab || slab->freeCount == 0) slab = NextSlab(sizeClass, ClassOf(size) * kGrain);
  if (!slab) return nullptr;
  --sizeClass.freeBlocks;
  return slab->Take();
}

// A slab on a stack may since have been current, so each is checked as it comes off.
LuaMemory::Slab* LuaMemory::NextSlab(SizeClass& sizeClass, std::size_t blockSize) {
  const auto notCurrent = [&](const Slab& slab) { return &slab != sizeClass.current; };
  Slab* slab = Slab::PopFitting<&Slab::nextEmpty, &Slab::inEmpty>(
      sizeClass.empty, [&](const Slab& slab) { return notCurrent(slab) && slab.IsEmpty(); });
  if (!slab && kFreeShare * sizeClass.freeBlocks > sizeClass.blocks) {
    slab = Slab::PopFitting<&Slab::nextPartlyFree, &Slab::inPartlyFree>(
        sizeClass.partlyFree,
        [&](const Slab& slab) { return notCurrent(slab) && slab.IsPartlyFree(); });
  }
  if (!slab) {
    void* memory = GetSlabStore().Take();
    if (!memory) return nullptr;
    slab = new (memory) Slab(sizeClass.all, blockSize);
    sizeClass.all = slab;
    sizeClass.blocks += slab->blockCount;
    sizeClass.freeBlocks += slab->blockCount;
  }
  sizeClass.current = slab;
  return slab;
}

void LuaMemory::Give(void* block, std::size_t size) {
  if (!block) return;
  if (!IsSmall(size)) {
    std::free(block);
    return;
  }
  SizeClass& sizeClass = m_classes[ClassOf(size)];
  Slab& slab = *Slab::Of(block);
  slab.Give(block);
  ++sizeClass.freeBlocks;
  if (&slab == sizeClass.current) return;
  if (slab.IsEmpty()) Slab::Push<&Slab::nextEmpty, &Slab::inEmpty>(sizeClass.empty, slab);
  if (slab.IsPartlyFree()) {
    Slab::Push<&Slab::nextPartlyFree, &Slab::inPartlyFree>(sizeClass.partlyFree, slab);
  }
}

}  // namespace ZazeDovo::Engine::Lua

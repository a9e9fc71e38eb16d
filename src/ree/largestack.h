#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace ZazeDovo::Engine::RegexEngine {

// A stack of that many bytes, mapped above a guard that makes an overflow crash. Throws
// std::bad_alloc when there is no room for it.
class MappedStack final {
 public:
  explicit MappedStack(std::size_t size);

  std::span<char> Get() const { return {m_mapping.get() + kGuardSize, m_size}; }

 private:
  static constexpr std::size_t kGuardSize = std::size_t{64} << 10;

  struct Unmap {
    std::size_t size;
    void operator()(char* mapping) const;
  };

  std::size_t m_size;
  std::unique_ptr<char, Unmap> m_mapping;
};

// The stack that RunOnSpareStack runs on.
inline constexpr std::size_t kSpareStackSize = std::size_t{256} << 10;

// Each runs `work` on the calling thread, but on another stack. `work` must not throw. They throw
// std::bad_alloc when there is no room for the stack.

// A stack of 64 MiB that is mapped for this call.
void RunOnLargeStack(const std::function<void()>& work);

// A stack of kSpareStackSize that the thread keeps for such calls. `work` must not call it again.
void RunOnSpareStack(const std::function<void()>& work);

// `stack`, which grows down from its end, as a stack that a host makes with makecontext does.
void RunOnStack(std::span<char> stack, const std::function<void()>& work);

}  // namespace ZazeDovo::Engine::RegexEngine

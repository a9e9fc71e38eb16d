#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "common/basestring.h"

namespace ZazeDovo::Engine::Common::Type {

// A string that either refers to characters held elsewhere or owns them. A copy of a referring
// string refers to the same characters.
//
// Node data holds millions of these, so a string is three words. A referring string keeps a
// pointer and a length. An owned text short enough lies in place; a longer one lies in a block of
// its own, whose first word is its capacity, and a long standard string handed over is kept as it
// is, so that its characters need no copy. The last byte says which of these it is. An owned text
// ends in a NUL, as a standard string does: hosts are handed some of them as C strings.
template <class charT>
class BasicQzString final : public BasicBaseString<charT, BasicQzString<charT>> {
 public:
  using StringView = std::basic_string_view<charT>;

  BasicQzString() noexcept { SetOutside(Referring(), Mode::Referring); }
  BasicQzString(const charT* literal) noexcept { SetOutside(literal, Mode::Referring); }
  BasicQzString(BasicRefString<charT> text) noexcept { SetOutside(text.View(), Mode::Referring); }
  BasicQzString(std::basic_string<charT> text) {
    if (text.size() < kAdoptFrom) {
      Own(text, text.size());
      return;
    }
    auto* adopted = new std::basic_string<charT>(std::move(text));
    std::memcpy(m_bytes, &adopted, sizeof adopted);
    SetTag(Mode::Adopted);
  }

  BasicQzString(const BasicQzString& other) {
    if (other.GetMode() == Mode::Referring) {
      std::memcpy(m_bytes, other.m_bytes, kBytes);
    } else {
      Own(other.View(), other.View().size());
    }
  }
  BasicQzString(BasicQzString&& other) noexcept {
    std::memcpy(m_bytes, other.m_bytes, kBytes);
    other.SetOutside(Referring(), Mode::Referring);
  }
  BasicQzString& operator=(const BasicQzString& other) { return *this = BasicQzString(other); }
  BasicQzString& operator=(BasicQzString&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(m_bytes, other.m_bytes, kBytes);
      other.SetOutside(Referring(), Mode::Referring);
    }
    return *this;
  }
  ~BasicQzString() { Release(); }

  // A view does not say who keeps its characters, so the caller does.
  static BasicQzString Refer(StringView text) { return BasicRefString<charT>(text); }
  static BasicQzString Copy(StringView text) {
    BasicQzString copy;
    copy.Own(text, text.size());
    return copy;
  }

  StringView View() const {
    switch (GetMode()) {
      case Mode::Inline:
        return {InlineChars(), InlineSize()};
      case Mode::Adopted:
        return *GetAdopted();
      default: {
        const Outside outside = GetOutside();
        return {outside.data, outside.size};
      }
    }
  }

  // These two change the string: never call them on one that other threads read.
  void MakeOwned() {
    if (GetMode() != Mode::Referring) return;
    try {
      *this = Copy(View());
    } catch (...) {
      Raise(VORN_E_FAIL);
    }
  }
  void Append(StringView more) {
    MakeOwned();
    if (GetMode() == Mode::Adopted) {
      GetAdopted()->append(more);
      return;
    }
    const StringView text = View();
    const std::size_t size = text.size() + more.size();
    if (size <= GetCapacity()) {
      *std::copy(more.begin(), more.end(), Chars() + text.size()) = charT();
      SetSize(size);
      return;
    }
    // `more` may lie in this string, so it is copied before the old characters go.
    BasicQzString grown;
    grown.Own(text, std::max(size, 2 * text.size()));
    *std::copy(more.begin(), more.end(), grown.Chars() + text.size()) = charT();
    grown.SetSize(size);
    *this = std::move(grown);
  }

 private:
  enum class Mode : unsigned char { Referring, Inline, Block, Adopted };
  struct Outside {
    const charT* data;
    std::size_t size;
  };

  static constexpr std::size_t kBytes = 3 * sizeof(void*);
  static constexpr std::size_t kInlineCapacity = (kBytes - 1) / sizeof(charT) - 1;
  static constexpr std::size_t kHeader = sizeof(std::size_t);
  // From this length on, a standard string handed over is kept rather than copied.
  static constexpr std::size_t kAdoptFrom = 4096;
  static_assert(kInlineCapacity < 64 && sizeof(Outside) < kBytes && alignof(charT) <= kHeader);

  // Even an empty string has a buffer: searches and hashes refuse a null one.
  static constexpr charT kEmpty{};
  static StringView Referring() { return {&kEmpty, 0}; }

  // The last byte holds the mode in its low two bits and an inline length above them.
  unsigned char GetTag() const { return m_bytes[kBytes - 1]; }
  void SetTag(Mode mode, std::size_t inlineSize = 0) {
    m_bytes[kBytes - 1] = static_cast<unsigned char>(static_cast<unsigned>(mode) | inlineSize << 2);
  }
  Mode GetMode() const { return static_cast<Mode>(GetTag() & 3U); }
  std::size_t InlineSize() const { return GetTag() >> 2U; }

  Outside GetOutside() const {
    Outside outside{};
    std::memcpy(&outside, m_bytes, sizeof outside);
    return outside;
  }
  void SetOutside(StringView text, Mode mode) {
    const Outside outside{text.data(), text.size()};
    std::memcpy(m_bytes, &outside, sizeof outside);
    SetTag(mode);
  }

  std::basic_string<charT>* GetAdopted() const {
    std::basic_string<charT>* adopted = nullptr;
    std::memcpy(&adopted, m_bytes, sizeof adopted);
    return adopted;
  }

  charT* InlineChars() { return std::launder(reinterpret_cast<charT*>(m_bytes)); }
  const charT* InlineChars() const { return std::launder(reinterpret_cast<const charT*>(m_bytes)); }
  static unsigned char* BlockOf(const charT* chars) {
    return reinterpret_cast<unsigned char*>(const_cast<charT*>(chars)) - kHeader;
  }

  std::size_t GetCapacity() const {
    switch (GetMode()) {
      case Mode::Inline:
        return kInlineCapacity;
      case Mode::Block: {
        std::size_t capacity = 0;
        std::memcpy(&capacity, BlockOf(GetOutside().data), sizeof capacity);
        return capacity;
      }
      default:
        return 0;
    }
  }
  charT* Chars() {
    return GetMode() == Mode::Inline ? InlineChars() : const_cast<charT*>(GetOutside().data);
  }
  void SetSize(std::size_t size) {
    if (GetMode() == Mode::Inline) {
      SetTag(Mode::Inline, size);
    } else {
      const Outside outside = GetOutside();
      SetOutside({outside.data, size}, GetMode());
    }
  }

  // Owns a copy of `text` with room for `capacity` characters. Only for a string that owns no
  // block.
  void Own(StringView text, std::size_t capacity) {
    if (capacity <= kInlineCapacity) {
      *std::copy(text.begin(), text.end(), InlineChars()) = charT();
      SetTag(Mode::Inline, text.size());
      return;
    }
    const std::size_t bytes = kHeader + (capacity + 1) * sizeof(charT);
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    std::memcpy(block, &capacity, sizeof capacity);
    auto* chars = reinterpret_cast<charT*>(block + kHeader);
    *std::copy(text.begin(), text.end(), chars) = charT();
    SetOutside({chars, text.size()}, Mode::Block);
  }
  void Release() noexcept {
    if (GetMode() == Mode::Block) ::operator delete(BlockOf(GetOutside().data));
    if (GetMode() == Mode::Adopted) delete GetAdopted();
  }

  alignas(void*) unsigned char m_bytes[kBytes]{};
};

using QzString = BasicQzString<char>;
using WideQzString = BasicQzString<wchar_t>;

}  // namespace ZazeDovo::Engine::Common::Type

namespace ZazeDovo::Engine {
using Common::Type::QzString;
using Common::Type::WideQzString;
}  // namespace ZazeDovo::Engine

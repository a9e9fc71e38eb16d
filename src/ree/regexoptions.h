/*
 * Collects the options for compiling a pattern as bits in one word. Setters return the object
 * itself, so calls can be chained, and a default object has no option set.
 */
#pragma once

#include <cstdint>

namespace ZazeDovo::Engine::Lua {
struct ClassDescription;
}

namespace ZazeDovo::Engine::RegexEngine {

// How a pattern is compiled. The setters chain: RegexOptions().SetNoCase().SetDotAll().
class RegexOptions final {
 public:
  // Each value is a bit of its own, so options combine: NoCase and DotAll give 0x03.
  enum Bit : std::uint32_t {
    NoCase = 0x01,
    DotAll = 0x02,
    Extended = 0x04,
    MultiLine = 0x08,
    NewlineCr = 0x10,
    NewlineLf = 0x20,
    NewlineCrLf = 0x40,
    NewlineAny = 0x80,
  };

  // Drops whatever was set earlier in the chain.
  RegexOptions& SetNoOpts() { return *this = RegexOptions(); }
  RegexOptions& SetNoCase() { return Set(NoCase); }
  RegexOptions& SetDotAll() { return Set(DotAll); }
  RegexOptions& SetExMode() { return Set(Extended); }
  RegexOptions& SetMltLne() { return Set(MultiLine); }
  RegexOptions& SetNewlCr() { return Set(NewlineCr); }
  RegexOptions& SetNewlLf() { return Set(NewlineLf); }
  RegexOptions& SetNlCrLf() { return Set(NewlineCrLf); }
  RegexOptions& SetNwlAny() { return Set(NewlineAny); }

  bool Has(Bit bit) const { return (m_bits & bit) != 0; }

  static Lua::ClassDescription GetMethods();

 private:
  // Only adds bits. A second newline setter does not replace the first: SetNewlCr().SetNewlLf()
  // leaves 0x30.
  RegexOptions& Set(Bit bit) {
    m_bits |= bit;
    return *this;
  }

  std::uint32_t m_bits = 0;
};

}  // namespace ZazeDovo::Engine::RegexEngine

namespace ZazeDovo::Engine {
using RegexEngine::RegexOptions;
}

#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "ree/regexoptions.h"

namespace ZazeDovo::Engine::Common::IO {
class IMappedFileStream;
}

namespace ZazeDovo::Engine::RegexEngine {

class PcreRegexImpl;

// A compiled pattern over bytes; Ree applies it. Copies are cheap, and any number of threads may
// match with one.
class Regex final {
 public:
  // Matches nothing.
  Regex();

  // The pattern ends at its first NUL. One that does not compile raises VORN_E_REGEX_COMPILE, or
  // VORN_E_FAIL for PCRE's errors from 53 up.
  explicit Regex(const char* pattern, const RegexOptions& options = {});
  explicit Regex(const std::string& pattern, const RegexOptions& options = {})
      : Regex(pattern.c_str(), options) {}

  // Both read one record, as Deserialize does.
  explicit Regex(std::istream& stream);
  explicit Regex(Common::IO::IMappedFileStream& stream);

  // A failure is traced, and then passed on or, without `rethrow`, answered with null.
  static std::shared_ptr<const Regex> Create(const std::string& pattern,
                                             const RegexOptions& options, bool rethrow);

  // For the engine's own patterns; never destroyed, and made with the library, like a
  // NeverDestroyed:
  //   static const Regex& digits = Regex::Fixed(R"(\d+)");
  static const Regex& Fixed(const char* pattern, const RegexOptions& options = {});

  // Compares the compiled form; the pattern's text is not kept.
  bool operator==(const Regex& other) const;

  // One record of a regex file. Any failure raises VORN_E_UNEXPECTED and leaves the pattern as it
  // was. A record in a mapped file is used where it lies, and keeps the mapping alive.
  void Serialize(std::ostream& stream) const;
  void Deserialize(std::istream& stream) { *this = Regex(stream); }
  void Deserialize(Common::IO::IMappedFileStream& stream) { *this = Regex(stream); }

  const PcreRegexImpl& GetImpl() const { return *m_impl; }

  static Lua::ClassDescription GetMethods();

 private:
  std::shared_ptr<const PcreRegexImpl> m_impl;
};

}  // namespace ZazeDovo::Engine::RegexEngine

namespace ZazeDovo::Engine {
using RegexEngine::Regex;
}

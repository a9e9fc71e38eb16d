#pragma once

#include <string_view>
#include <vector>

#include "common/basestring.h"

namespace ZazeDovo::Engine::RegexEngine {

// A stretch of a subject: a string, with the offsets of its first byte and of the byte after it.
template <class Text>
class BasicMatch final : public Text {
 public:
  BasicMatch(std::string_view subject, size_max_t start, size_max_t end)
      : Text(subject.substr(start, end - start)), m_start(start), m_end(end) {}

  size_max_t GetStart() const { return m_start; }
  size_max_t GetEnd() const { return m_end; }
  size_max_t GetLength() const { return m_end - m_start; }

 private:
  size_max_t m_start;
  size_max_t m_end;
};

using PcreMatchImpl = BasicMatch<MutableString>;  // Owns a copy of its text.
using PcreRefMatchImpl = BasicMatch<RefString>;   // Points into the subject.
using PcreMatchesImpl = std::vector<PcreMatchImpl>;
using PcreRefMatchesImpl = std::vector<PcreRefMatchImpl>;

}  // namespace ZazeDovo::Engine::RegexEngine

namespace ZazeDovo::Engine {
using RegexEngine::PcreMatchesImpl;
using RegexEngine::PcreRefMatchesImpl;
}  // namespace ZazeDovo::Engine

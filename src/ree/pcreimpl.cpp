#include "ree/pcreimpl.h"

namespace ZazeDovo::Engine::RegexEngine {

PcreImpl::PcreImpl(std::string_view subject, const PcreRegexImpl& regex, size_max_t start)
    : m_subject(subject), m_regex(regex), m_position(start) {
  VerifyPointer(subject.data());
  // For each group a start, an end and one word that PCRE uses itself.
  m_offsets.resize(3 * (std::size_t{regex.GetCaptureCount()} + 1));
}

bool PcreImpl::Next() {
  m_groupCount = m_regex.Execute(m_subject, m_position, m_offsets);
  if (m_groupCount < 0) return false;
  // \K inside an assertion can make a match end before it starts.
  for (int group = 0; group < m_groupCount; ++group) {
    if (m_offsets[2 * group + 1] < m_offsets[2 * group]) Raise(VORN_E_REGEX_OFFSETS);
  }
  m_position = std::max(GetEnd(), m_position + 1);
  return true;
}

}  // namespace ZazeDovo::Engine::RegexEngine

/*
 * Remembers whether the output stands at the start of a line, so that a tag written after text on
 * the same line gets no tabs.
 */
#include "xml/xmlformatter.h"

#include <ostream>
#include <string>

#include "common/error.h"

namespace ZazeDovo::Engine::Xml {

void XmlFormatter::DecrIndentLevel() {
  if (m_level == 0) Raise(VORN_E_UNEXPECTED);
  --m_level;
}

void XmlFormatter::WriteIndent(std::ostream& out, bool force) {
  if (m_indent && (force || m_atLineStart)) out << std::string(m_level, '\t');
  m_atLineStart = false;
}

void XmlFormatter::EndLine(std::ostream& out) {
  if (m_lineEnds) out << std::endl;
  m_atLineStart = true;
}

}  // namespace ZazeDovo::Engine::Xml

#pragma once

#include <cstddef>
#include <iosfwd>

namespace ZazeDovo::Engine::Xml {

// Lays a document out in lines, each indented by one tab per level.
class XmlFormatter final {
 public:
  explicit XmlFormatter(bool indent = true, bool lineEnds = true)
      : m_indent(indent), m_lineEnds(lineEnds) {}

  void IncrIndentLevel() { ++m_level; }
  void DecrIndentLevel();  // Raises VORN_E_UNEXPECTED at level 0.

  // Indents at the start of a line, or anywhere with `force`.
  void WriteIndent(std::ostream& out, bool force);
  void EndLine(std::ostream& out);

 private:
  bool m_indent;
  bool m_lineEnds;
  bool m_atLineStart = true;
  std::size_t m_level = 0;
};

}  // namespace ZazeDovo::Engine::Xml

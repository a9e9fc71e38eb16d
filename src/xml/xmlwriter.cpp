/*
 * Puts tags, attributes and comments together from raw and escaped pieces and streams them at
 * once, keeping only the names of the open elements. StartElement pushes a name and raises the
 * indent level, and EndElement undoes both, so the stack and the level move together. Wide text is
 * encoded first and then escaped byte by byte.
 */
#include "xml/xmlwriter.h"

#include <ostream>

#include "common/error.h"

namespace ZazeDovo::Engine::Xml {
namespace {

// The tab stands for itself, as the fallback in EscapeChar would replace it like the other control
// characters.
constexpr std::pair<char, std::string_view> kEscapes[] = {
    {'"', "&quot;"}, {'&', "&amp;"},   {'\'', "&apos;"}, {'<', "&lt;"},
    {'>', "&gt;"},   {'\n', "&#x0A;"}, {'\r', "&#x0D;"}, {'\t', "\t"},
};

// The result may point to `c`.
std::string_view EscapeChar(const char& c) {
  for (const auto& [special, escape] : kEscapes) {
    if (c == special) return escape;
  }
  // XML 1.0 has no form for the other control characters.
  return static_cast<unsigned char>(c) < ' ' ? "&#xFFFD;" : std::string_view(&c, 1);
}

}  // namespace

XmlWriter::XmlWriter(std::ostream& out, const Encoder& encoder, XmlFormatter formatter)
    : m_out(out), m_encoder(encoder), m_formatter(formatter) {}

XmlWriter::~XmlWriter() {
  TraceAndGoOn([this] { EndAllElements(); });
}

void XmlWriter::WriteRaw(std::string_view text) { m_out << text; }

void XmlWriter::WriteEscaped(std::string_view text) {
  for (const char& c : text) WriteRaw(EscapeChar(c));
}

void XmlWriter::WriteDeclaration() {
  OpenTag("?xml", {{"version", "1.0"}, {"encoding", m_encoder.GetName()}});
  WriteRaw("?>");
  EndLine();
}

void XmlWriter::StartElement(std::string_view name, const Attributes& attributes, bool endLine) {
  OpenTag(name, attributes);
  WriteRaw(">");
  m_openElements.emplace_back(name);
  // Raised after the tag is out, so that only the content sits one tab deeper.
  m_formatter.IncrIndentLevel();
  if (endLine) EndLine();
}

void XmlWriter::EmptyElement(std::string_view name, const Attributes& attributes) {
  OpenTag(name, attributes);
  WriteRaw(" />");
  EndLine();
}

void XmlWriter::EndElement() {
  if (m_openElements.empty()) return;
  // Lowered before the tag, so that it lines up with its start tag.
  m_formatter.DecrIndentLevel();
  OpenTag('/' + m_openElements.back(), {});
  WriteRaw(">");
  EndLine();
  m_openElements.pop_back();
}

void XmlWriter::EndAllElements() {
  while (!m_openElements.empty()) EndElement();
}

void XmlWriter::BeginComment(bool indent) {
  if (indent) WriteIndent();
  WriteRaw("<!--");
}

void XmlWriter::EndComment(bool indent) {
  if (indent) WriteIndent();
  WriteRaw("-->");
  EndLine();
}

void XmlWriter::OpenTag(std::string_view name, const Attributes& attributes) {
  WriteIndent();
  WriteRaw("<");
  WriteEscaped(name);
  for (const auto& [attribute, value] : attributes) WriteAttribute(attribute, value);
}

void XmlWriter::WriteAttribute(std::string_view name, std::string_view value) {
  WriteRaw(" ");
  WriteEscaped(name);
  WriteRaw("=\"");
  WriteEscaped(value);
  WriteRaw("\"");
}

}  // namespace ZazeDovo::Engine::Xml

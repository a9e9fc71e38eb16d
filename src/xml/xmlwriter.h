#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/encoder.h"
#include "xml/xmlformatter.h"

namespace ZazeDovo::Engine::Xml {

// Writes an XML document straight to a stream. It escapes, but validates nothing. Text content is
// WriteIndent followed by WriteEscaped.
class XmlWriter final {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // The stream and the encoder must outlive the writer.
  XmlWriter(std::ostream& out, const Encoder& encoder, XmlFormatter formatter = XmlFormatter());
  ~XmlWriter();  // Ends the elements that are still open.
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  void WriteRaw(std::string_view text);
  void WriteRaw(const std::wstring& text) { WriteRaw(m_encoder.Encode(text)); }
  void WriteEscaped(std::string_view text);
  void WriteEscaped(const std::wstring& text) { WriteEscaped(m_encoder.Encode(text)); }
  void WriteIndent(bool force = false) { m_formatter.WriteIndent(m_out, force); }
  void EndLine() { m_formatter.EndLine(m_out); }

  void WriteDeclaration();
  void StartElement(std::string_view name, const Attributes& attributes = {}, bool endLine = true);
  void EmptyElement(std::string_view name, const Attributes& attributes = {});
  void EndElement();  // Does nothing when no element is open.
  void EndAllElements();
  void BeginComment(bool indent);
  void EndComment(bool indent);

 private:
  void OpenTag(std::string_view name, const Attributes& attributes);
  void WriteAttribute(std::string_view name, std::string_view value);

  std::ostream& m_out;
  const Encoder& m_encoder;
  XmlFormatter m_formatter;
  std::vector<std::string> m_openElements;
};

}  // namespace ZazeDovo::Engine::Xml

#include "xml/xmlwriter.h"

#include <sstream>

#include "support/testing.h"

namespace ZazeDovo::Engine::Xml {
namespace {

std::string WriteDocument(XmlFormatter formatter) {
  std::ostringstream out;
  const UTF8Encoder encoder;
  {
    XmlWriter writer(out, encoder, formatter);
    writer.EndElement();
    writer.WriteDeclaration();
    writer.StartElement("rules");
    writer.StartElement("group", {{"name", "<\"a\" & 'b'>"}});
    writer.EmptyElement("rule", {{"id", "1"}});
    writer.BeginComment(true);
    writer.EndComment(false);
    writer.StartElement("text", {}, false);
    writer.WriteEscaped(L"\xE9\t\r\n\x10\x7F");
  }
  return out.str();
}

TEST(XmlWriter, EscapesIndentsAndClosesWhatIsOpen) {
  EXPECT_EQ(WriteDocument(XmlFormatter()),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<rules>\n"
            "\t<group name=\"&lt;&quot;a&quot; &amp; &apos;b&apos;&gt;\">\n"
            "\t\t<rule id=\"1\" />\n"
            "\t\t<!---->\n"
            "\t\t<text>\xC3\xA9\t&#x0D;&#x0A;&#xFFFD;\x7F</text>\n"
            "\t</group>\n"
            "</rules>\n");
  EXPECT_THAT(WriteDocument(XmlFormatter(false, false)), EndsWith("</text></group></rules>"));
}

}  // namespace
}  // namespace ZazeDovo::Engine::Xml

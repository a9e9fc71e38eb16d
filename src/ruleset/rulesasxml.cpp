/*
 * Writes a loaded rule set as one XML document, built in memory and returned as a string.
 * GetRulesAsXml walks the loader's groups and WriteGroup their rules, and WriteRuleAsXml writes
 * the parts of a rule in a fixed order. Group names and trigger words are left out, so the rules
 * stand side by side under "ruleset". Each function closes the elements that it starts, which
 * keeps the nesting right.
 */
#include <sstream>

#include "common/localeconfig.h"
#include "ruleset/loadedruleset.h"
#include "xml/xmlwriter.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using Xml::XmlWriter;

void WriteTextElement(XmlWriter& writer, std::string_view name,
                      const XmlWriter::Attributes& attributes, std::string_view text) {
  writer.StartElement(name, attributes, false);
  writer.WriteEscaped(text);
  writer.EndElement();
}

// A preference set's overrides play no part: "value" is the rule's own score too.
void WriteScores(XmlWriter& writer, double score) {
  const std::string text = FormatGeneral(score, 16);
  writer.StartElement("scores");
  // The same text fills both sets, so a score of 2.5 is written four times. The phish score does
  // not appear.
  writer.EmptyElement("score", {{"set", "0"}, {"value", text}, {"orig", text}, {"on", "1"}});
  writer.EmptyElement("score", {{"set", "1"}, {"value", text}, {"orig", text}});
  writer.EndElement();
}

void WriteDescriptions(XmlWriter& writer, const VariantMap& descriptions) {
  // A rule without descriptions gets no "descs" element at all, not an empty one.
  if (descriptions.empty()) return;
  writer.StartElement("descs");
  for (const auto& [language, text] : descriptions) {
    // No text is marked when the rule has none in the current language: English does not stand in
    // here, as it does in GetDescription.
    const bool current = language == Common::Config::LocaleConfig::CurrentLanguage();
    // A description that is no text throws boost::bad_get, which ends the whole export.
    WriteTextElement(writer, "desc",
                     {{"lang", std::string(language)}, {"currentlocale", current ? "1" : "0"}},
                     text.Get<QzString>());
  }
  writer.EndElement();
}

void WriteRuleAsXml(XmlWriter& writer, const Rule& rule) {
  writer.StartElement("rule", {{"type", "unknown"}});
  WriteTextElement(writer, "name", {}, rule.name);
  writer.EmptyElement("tflags");
  writer.EmptyElement("code");
  WriteScores(writer, rule.score);
  WriteDescriptions(writer, rule.descriptions);
  writer.EndElement();
}

void WriteGroup(XmlWriter& writer, const RuleGroup& group) {
  // Named rules come first, by name, then the fast ones by trigger word. One name can appear more
  // than once, since fast rules do not replace each other.
  for (const auto& [name, rule] : group.GetNamedRules()) WriteRuleAsXml(writer, rule);
  for (const auto& [word, rules] : group.GetFastRules()) {
    for (const Rule& rule : rules) WriteRuleAsXml(writer, rule);
  }
}

}  // namespace

std::string LoadedRuleSet::GetRulesAsXml() const {
  std::ostringstream xml;
  const Xml::UTF8Encoder encoder;
  XmlWriter writer(xml, encoder);
  writer.WriteDeclaration();
  writer.StartElement("ruleset");
  for (const auto& [name, group] : m_loader.GetRuleGroups()) WriteGroup(writer, group);
  writer.EndElement();
  return xml.str();
}

}  // namespace ZazeDovo::Engine::RuleSet

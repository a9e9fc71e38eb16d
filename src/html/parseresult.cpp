#include "html/parseresult.h"

#include <algorithm>
#include <utility>

#include "common/ascii.h"
#include "html/entities.h"
#include "html/links.h"

namespace ZazeDovo::Engine::Html {
namespace {

constexpr std::size_t kMaxUriSize = 2100;

// What a tag adds to the visible text. End tags add it too.
constexpr std::pair<std::string_view, std::string_view> kSeparators[] = {
    {"p", "\n\n"}, {"hr", "\n\n"}, {"br", "\n"}, {"li", " "}, {"td", " "},
};

bool IsNamed(const Tag& tag, std::string_view name) {
  return Ascii::EqualsIgnoreCase(tag.name, name);
}

bool IsStartOf(const Tag& tag, std::string_view name) {
  return tag.kind == Tag::Kind::Start && IsNamed(tag, name);
}

bool HasValue(const Tag& tag, const Attr& attr, std::string_view name) {
  return attr.valueSize > 0 && Ascii::EqualsIgnoreCase(tag.NameOf(attr), name);
}

bool IsRecordable(std::string_view tagName) {
  return !tagName.empty() &&
         std::ranges::none_of(tagName, [](char c) { return c == '<' || c == '>'; });
}

void AddSeparator(char next, std::string& buffer) {
  if (!buffer.empty() && !Ascii::IsSpaceOrVerticalTab(buffer.back()) &&
      !Ascii::IsSpaceOrVerticalTab(next)) {
    buffer += ' ';
  }
}

void AppendLowerCase(std::string_view name, std::string& buffer) {
  for (const char c : name) buffer += Ascii::ToLower(c);
}

}  // namespace

void ParseResult::Clear() {
  for (auto* buffer : {&m_text, &m_tagHistory, &m_attrHistory, &m_comments}) buffer->clear();
  m_uris.clear();
  m_baseUri.reset();
  m_parsed = m_active = m_inScriptOrStyle = m_afterBr = false;
}

void ParseResult::Reset(bool lowerCaseTags) {
  m_lowerCaseTags = lowerCaseTags;
  Clear();
}

// A large document would make its buffers grow again and again. A small one gains nothing, and a
// message of many small parts would pay the room of four buffers in each part.
void ParseResult::Reserve(std::size_t documentSize) {
  if (documentSize <= kSmallDocument) return;
  for (auto* buffer : {&m_comments, &m_text, &m_tagHistory, &m_attrHistory}) {
    buffer->reserve(buffer->size() + documentSize);
  }
}

// The result lives as long as the nodes built from it, so the room that a large document left
// mostly unused is given back. A text that fills more than half of its room keeps it: giving that
// back copies the text, which for a while takes more than it saves.
void ParseResult::SetParsed() {
  for (auto* buffer : {&m_comments, &m_text, &m_tagHistory, &m_attrHistory}) {
    const std::size_t unused = buffer->capacity() - buffer->size();
    if (unused > kSmallDocument && unused > buffer->size()) buffer->shrink_to_fit();
  }
  m_parsed = true;
}

void ParseResult::AppendData(std::string_view data) {
  if (!m_active || m_inScriptOrStyle) return;
  AddLinefeedsFromData(data);
  const std::size_t start = m_text.size();
  ResolveHTMLEntities(data, m_text);
  if (!m_afterBr) return;
  // Every run after a br loses its first line feed, even where that joins two words.
  if (const auto linefeed = m_text.find('\n', start); linefeed != m_text.npos) {
    m_text.erase(linefeed, 1);
  }
}

void ParseResult::AppendComment(std::string_view comment) {
  m_active = true;
  if (comment.empty()) return;
  AddSeparator(comment.front(), m_comments);
  m_comments += comment;
}

void ParseResult::AppendTag(const Tag& tag) {
  m_active = true;
  if (IsStartOf(tag, "wbr")) return;
  AppendTagText(tag);
  // Any other tag ends the suppression, even one that is really part of the script.
  m_inScriptOrStyle = IsStartOf(tag, "script") || IsStartOf(tag, "style");
  if (!IsRecordable(tag.name)) return;

  m_afterBr = IsNamed(tag, "br");
  AppendTagName(tag, m_tagHistory);
  AppendTagName(tag, m_attrHistory);
  for (const Attr& attr : tag.attrs) AppendAttr(tag.NameOf(attr), tag.ValueOf(attr));
  if (!tag.attrs.empty()) HandleUris(tag);
}

void ParseResult::AddLinefeedsFromData(std::string_view data) {
  const auto count = static_cast<std::size_t>(std::ranges::count(data, '\n'));
  if (count == 0) return;
  for (auto* buffer : {&m_tagHistory, &m_attrHistory, &m_comments}) buffer->append(count, '\n');
}

void ParseResult::AppendTagText(const Tag& tag) {
  for (const auto& [name, separator] : kSeparators) {
    if (IsNamed(tag, name)) m_text += separator;
  }
  if (!IsNamed(tag, "img")) return;
  for (const Attr& attr : tag.attrs) {
    if (!HasValue(tag, attr, "alt")) continue;
    ResolveHTMLEntities(tag.ValueOf(attr), m_text);
    m_text += ' ';
  }
}

void ParseResult::AppendTagName(const Tag& tag, std::string& history) const {
  AddSeparator(tag.name.front(), history);
  if (tag.kind == Tag::Kind::End) history += '/';
  if (m_lowerCaseTags) {
    AppendLowerCase(tag.name, history);
  } else {
    history += tag.name;
  }
}

void ParseResult::AppendAttr(std::string_view name, std::string_view value) {
  m_attrHistory += ',';
  AppendLowerCase(name, m_attrHistory);
  if (value.empty()) return;
  m_attrHistory += "=\"";
  const auto start = std::ssize(m_attrHistory);
  ResolveHTMLEntities(value, m_attrHistory);
  std::replace_if(
      m_attrHistory.begin() + start, m_attrHistory.end(),
      [](char c) { return Ascii::IsSpace(c) || c == '"'; }, '_');
  m_attrHistory += '"';
}

void ParseResult::HandleUris(const Tag& tag) {
  const LinkAttr link = GetLinkAttr(tag.name);
  for (const Attr& attr : tag.attrs) {
    if (!HasValue(tag, attr, link.name)) continue;
    std::string uri;
    ResolveHTMLEntities(tag.ValueOf(attr), uri);
    AddUri(uri);
    if (!link.isBase) continue;
    if (auto base = MakeBaseUri(uri))
      m_baseUri = std::make_unique<const std::string>(std::move(*base));
  }
}

// The entry follows the text before it without a space.
void ParseResult::AddUri(std::string_view uri) {
  m_text.append("URI:").append(m_uris.emplace_back(uri.substr(0, kMaxUriSize))) += ' ';
}

}  // namespace ZazeDovo::Engine::Html

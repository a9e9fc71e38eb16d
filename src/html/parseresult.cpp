/*
 * Turns the tokens of a document into four texts that grow side by side, a list of links and a
 * base reference. The append calls must come in document order, because each depends on flags that
 * earlier tokens left: data counts only after a first tag or comment, script and style hide it
 * until a later tag, and a br changes the runs behind it. Appending goes through Buffer, which
 * unpacks a packed result, and Get reads either form. SetParsed ends the parse and packs a small
 * result into one block.
 */
#include "html/parseresult.h"

#include <algorithm>
#include <utility>

#include "common/ascii.h"
#include "common/neverdestroyed.h"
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

// Line feeds copied from the data already part two entries, so a space is added only where neither
// side has white space.
void AddSeparator(char next, std::string& buffer) {
  if (!buffer.empty() && !Ascii::IsSpaceOrVerticalTab(buffer.back()) &&
      !Ascii::IsSpaceOrVerticalTab(next)) {
    buffer += ' ';
  }
}

void AppendLowerCase(std::string_view name, std::string& buffer) {
  for (const char c : name) buffer += Ascii::ToLower(c);
}

const std::vector<std::string>& GetNoUris() {
  static const NeverDestroyed<std::vector<std::string>> none;
  return *none;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const std::vector<std::string>& noUrisAtLoad = GetNoUris();

}  // namespace

std::span<char> ParseResult::GetTextToChange() {
  if (m_buffers) return (*m_buffers)[kText];
  return {m_block.get(), m_textSize};
}

void ParseResult::ShortenText(std::size_t size) {
  if (m_buffers) {
    (*m_buffers)[kText].resize(size);
  } else {
    // m_ends[kText] keeps its value, because the tag history still begins there.
    m_textSize = static_cast<std::uint16_t>(size);
  }
}

const std::vector<std::string>& ParseResult::GetUris() const {
  return m_uris ? *m_uris : GetNoUris();
}

std::string_view ParseResult::Get(Piece piece) const {
  if (m_buffers) return (*m_buffers)[piece];
  if (!m_block) return {};
  if (piece == kText) return {m_block.get(), m_textSize};
  // A piece begins where the one before it ends: with ends 5 and 9, the tag history is bytes 5 to
  // 8.
  return {m_block.get() + m_ends[piece - 1], m_block.get() + m_ends[piece]};
}

std::string& ParseResult::Buffer(Piece piece) {
  if (!m_buffers) {
    auto buffers = std::make_unique<Buffers>();
    // Get must still read the block here, so the copies go into a local set first. With m_buffers
    // already set, it would return the new, empty strings.
    for (std::size_t index = kText; index < kPieces; ++index) {
      (*buffers)[index] = Get(static_cast<Piece>(index));
    }
    m_buffers = std::move(buffers);
    m_block.reset();
  }
  return (*m_buffers)[piece];
}

// The result lives as long as the nodes built from it. The buffers of a large document give back
// the room that they left mostly unused. A text that fills more than half of its room keeps it:
// giving that back copies the text, which for a while takes more than it saves.
void ParseResult::Pack() {
  if (!m_buffers) return;
  Buffers& buffers = *m_buffers;
  std::size_t total = 0;
  for (const std::string& buffer : buffers) total += buffer.size();
  if (total > kSmallDocument) {
    for (std::string& buffer : buffers) {
      const std::size_t unused = buffer.capacity() - buffer.size();
      // With 100000 bytes of room, a buffer that holds 30000 is shrunk and one that holds 60000 is
      // left alone.
      if (unused > kSmallDocument && unused > buffer.size()) buffer.shrink_to_fit();
    }
    return;
  }
  auto block = total > 0 ? std::make_unique_for_overwrite<char[]>(total) : nullptr;
  std::size_t end = 0;
  for (std::size_t index = kText; index < kPieces; ++index) {
    std::ranges::copy(buffers[index], block.get() + end);
    end += buffers[index].size();
    // The total is at most kSmallDocument here, so each end fits into 16 bits.
    m_ends[index] = static_cast<std::uint16_t>(end);
  }
  m_textSize = m_ends[kText];
  m_block = std::move(block);
  // Get prefers the buffers while they exist, so they go once the block is in place.
  m_buffers.reset();
}

void ParseResult::Clear() {
  m_buffers.reset();
  m_block.reset();
  m_uris.reset();
  m_baseUri.reset();
  m_parsed = m_active = m_inScriptOrStyle = m_afterBr = false;
}

void ParseResult::Reset(bool lowerCaseTags) {
  m_lowerCaseTags = lowerCaseTags;
  Clear();
}

// A large document would make its buffers grow again and again. A small one gains nothing.
void ParseResult::Reserve(std::size_t documentSize) {
  if (documentSize <= kSmallDocument) return;
  for (const Piece piece : {kComments, kText, kTagHistory, kAttrHistory}) {
    std::string& buffer = Buffer(piece);
    buffer.reserve(buffer.size() + documentSize);
  }
}

void ParseResult::SetParsed() {
  Pack();
  m_parsed = true;
}

void ParseResult::AppendData(std::string_view data) {
  if (!m_active || m_inScriptOrStyle) return;
  // Counted in the run as written, so a line feed that comes out of an entity is not repeated in
  // the other texts.
  AddLinefeedsFromData(data);
  std::string& text = Buffer(kText);
  // The search below begins here to spare the line feed that the br itself added: the run "\nb"
  // turns "a\n" into "a\nb".
  const std::size_t start = text.size();
  ResolveHTMLEntities(data, text);
  if (!m_afterBr) return;
  // Every run after a br loses its first line feed, even where that joins two words.
  if (const auto linefeed = text.find('\n', start); linefeed != text.npos) text.erase(linefeed, 1);
}

void ParseResult::AppendComment(std::string_view comment) {
  m_active = true;
  // An empty comment still makes the data after it visible, but has no first byte for AddSeparator
  // to look at.
  if (comment.empty()) return;
  std::string& comments = Buffer(kComments);
  AddSeparator(comment.front(), comments);
  comments += comment;
}

void ParseResult::AppendTag(const Tag& tag) {
  m_active = true;
  // Beyond making later data visible, <wbr> changes nothing: it neither ends a script nor the
  // effect of a br. </wbr> is treated like other tags.
  if (IsStartOf(tag, "wbr")) return;
  AppendTagText(tag);
  // Any other tag ends the suppression, even one that is really part of the script.
  m_inScriptOrStyle = IsStartOf(tag, "script") || IsStartOf(tag, "style");
  // An empty name, as in "</>", must stop here, since AppendTagName reads its first byte. A name
  // with a bracket, as in "<a<b>", stops here too, after its effect on the script state.
  if (!IsRecordable(tag.name)) return;

  m_afterBr = IsNamed(tag, "br");
  AppendTagName(tag, Buffer(kTagHistory));
  AppendTagName(tag, Buffer(kAttrHistory));
  for (const Attr& attr : tag.attrs) AppendAttr(tag.NameOf(attr), tag.ValueOf(attr));
  // Links come after the tag's own text, so an img with alt "y" and src "x" gives "y URI:x ".
  if (!tag.attrs.empty()) HandleUris(tag);
}

void ParseResult::AddLinefeedsFromData(std::string_view data) {
  const auto count = static_cast<std::size_t>(std::ranges::count(data, '\n'));
  if (count == 0) return;
  for (const Piece piece : {kTagHistory, kAttrHistory, kComments}) {
    Buffer(piece).append(count, '\n');
  }
}

void ParseResult::AppendTagText(const Tag& tag) {
  std::string& text = Buffer(kText);
  for (const auto& [name, separator] : kSeparators) {
    if (IsNamed(tag, name)) text += separator;
  }
  if (!IsNamed(tag, "img")) return;
  for (const Attr& attr : tag.attrs) {
    if (!HasValue(tag, attr, "alt")) continue;
    ResolveHTMLEntities(tag.ValueOf(attr), text);
    text += ' ';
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
  std::string& history = Buffer(kAttrHistory);
  history += ',';
  AppendLowerCase(name, history);
  if (value.empty()) return;
  history += "=\"";
  // An offset and not an iterator, because the append may move the string's storage.
  const auto start = std::ssize(history);
  ResolveHTMLEntities(value, history);
  // Done after the entities are resolved, so that a quote that came from one cannot end the value
  // early either.
  std::replace_if(
      history.begin() + start, history.end(), [](char c) { return Ascii::IsSpace(c) || c == '"'; },
      '_');
  history += '"';
}

void ParseResult::HandleUris(const Tag& tag) {
  const LinkAttr link = GetLinkAttr(tag.name);
  for (const Attr& attr : tag.attrs) {
    // For a tag without a link attribute the name is empty, which matches nothing: the tokenizer
    // gives each attribute a name of at least one byte.
    if (!HasValue(tag, attr, link.name)) continue;
    std::string uri;
    ResolveHTMLEntities(tag.ValueOf(attr), uri);
    AddUri(uri);
    if (!link.isBase) continue;
    // The base is made from the uncut link. One that is not absolute leaves an earlier base in
    // place.
    if (auto base = MakeBaseUri(uri)) {
      m_baseUri = std::make_unique<const std::string>(std::move(*base));
    }
  }
}

// The entry follows the text before it without a space.
void ParseResult::AddUri(std::string_view uri) {
  if (!m_uris) m_uris = std::make_unique<std::vector<std::string>>();
  // emplace_back returns the stored string, so the text shows the link cut just as the list has
  // it.
  Buffer(kText).append("URI:").append(m_uris->emplace_back(uri.substr(0, kMaxUriSize))) += ' ';
}

}  // namespace ZazeDovo::Engine::Html

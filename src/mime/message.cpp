/*
 * Parses a message into a tree of entities that hold views of the text, not copies. Message starts
 * Parse at level 0. Parse splits headers from body and hands a multipart body to SplitBody, which
 * cuts it at its boundary lines; AddPart then calls Parse for each piece, one level deeper. One
 * Parsing object passes by reference through the whole recursion, so the count of parts holds
 * across all levels.
 */
#include "mime/message.h"

#include <optional>

#include "common/ascii.h"
#include "common/trace.h"
#include "mime/syntax.h"

namespace ZazeDovo::Engine::Mime {
namespace {

using Ascii::RemovePrefix;

// The message is level 0. A multipart at level 5 still gets its parts, but Parse returns at once
// for them. Each level scans its text again, so this limit also keeps the total time linear.
constexpr int kDeepestParsedLevel = 5;
constexpr std::string_view kHyphens = "--";

struct BoundaryLine {
  std::size_t start;
  std::string_view text;
  bool isClosing;

  // The start of the next line, since `text` includes the line break.
  std::size_t End() const { return start + text.size(); }
};

// `from` is the start of a line.
std::optional<BoundaryLine> FindBoundaryLine(std::string_view body, std::string_view boundary,
                                             std::size_t from) {
  // With an empty boundary, any line of just two hyphens would split the body.
  if (boundary.empty()) return std::nullopt;
  while (from < body.size()) {
    const std::string_view line = LineAt(body, from);
    std::string_view rest = WithoutLineBreak(line);
    if (RemovePrefix(rest, kHyphens) && RemovePrefix(rest, boundary)) {
      const bool isClosing = RemovePrefix(rest, kHyphens);
      // With the boundary "ab", "--ab" and "--ab--" match but "--abc" does not. So an outer
      // boundary that is a prefix of an inner one does not cut at the inner lines.
      if (Ascii::TrimLeft(rest, Ascii::IsBlank).empty()) return BoundaryLine{from, line, isClosing};
    }
    from += line.size();
  }
  return std::nullopt;
}

// A binary body may itself end in CR, so the boundary line says which kind of break is in use.
std::string_view WithoutBreakLike(std::string_view boundaryLine, std::string_view text) {
  if (boundaryLine.ends_with("\r\n")) return WithoutLineBreak(text);
  // Ahead of a line that ends in a bare LF, "x\r\n" becomes "x\r": the CR is content.
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

struct Entity::Parsing {
  BoundaryBreak boundaryBreak;
  std::size_t partsMade = 0;
  bool isFull = false;

  // Counts the part, or says that it lies past the bound.
  bool MayMakePart() {
    // Set only when a part beyond the bound is asked for, so a message of exactly 1,000 parts is
    // whole. It then stays set, because `partsMade` no longer changes.
    isFull = partsMade == kMostParts;
    if (!isFull) ++partsMade;
    return !isFull;
  }
};

std::span<const Entity> Entity::GetParts() const {
  if (!m_multipart) return {};
  return m_multipart->parts;
}

std::string_view Entity::GetPreamble() const { return m_multipart ? m_multipart->preamble : ""; }

std::string_view Entity::GetEpilogue() const { return m_multipart ? m_multipart->epilogue : ""; }

void Entity::Parse(std::string_view text, int level, Parsing& parsing) {
  if (text.empty() || level > kDeepestParsedLevel) return;
  m_headers = Headers(text);
  m_body = text.substr(m_headers.GetText().size());
  // Only one empty line goes; further ones belong to the body. If another kind of line ended the
  // header block, nothing is removed and that line opens the body.
  if (!RemovePrefix(m_body, "\n")) RemovePrefix(m_body, "\r\n");

  const MediaType mediaType = m_headers.GetContentType();
  if (mediaType.GetType() == MediaType::Type::Multipart) {
    SplitBody(mediaType.GetParameter("boundary"), level + 1, parsing);
  }
}

void Entity::SplitBody(std::string_view boundary, int level, Parsing& parsing) {
  m_multipart = std::make_unique<Multipart>();
  auto line = FindBoundaryLine(m_body, boundary, 0);
  // Breaking the boundary must not hide the text from the rules.
  if (!line) {
    if (!parsing.MayMakePart()) return EndAt(0);
    return AddPart("", m_body, level, parsing);
  }

  m_multipart->preamble = m_body.substr(0, line->start);
  while (line && !line->isClosing) {
    // Asked before the part is parsed, so that it counts ahead of the parts inside it. Once an
    // inner multipart has met the bound, each enclosing one stops here at its own next part.
    if (!parsing.MayMakePart()) return EndAt(line->start);
    const auto next = FindBoundaryLine(m_body, boundary, line->End());
    std::string_view text = Between(m_body, line->End(), next ? next->start : m_body.size());
    // The part's own opening line shows the kind of break. The next boundary line may be the last
    // of the text and have none.
    if (next && parsing.boundaryBreak == BoundaryBreak::Drop) {
      text = WithoutBreakLike(line->text, text);
    }
    AddPart(line->text, text, level, parsing);
    line = next;
  }
  // After the loop, `line` is either the closing line or empty; without a closing line the last
  // part has taken the rest.
  if (line) m_multipart->epilogue = m_body.substr(line->End());
}

void Entity::EndAt(std::size_t start) { m_multipart->epilogue = m_body.substr(start); }

void Entity::AddPart(std::string_view boundaryLine, std::string_view text, int level,
                     Parsing& parsing) {
  Entity part;
  part.m_isPart = true;
  part.m_boundaryLine = boundaryLine;
  part.Parse(text, level, parsing);
  m_multipart->parts.push_back(std::move(part));
}

Message::Message(std::string_view text, BoundaryBreak boundaryBreak) : m_text(text) {
  Parsing parsing{boundaryBreak};
  Parse(text, 0, parsing);
  m_whole = !parsing.isFull;
  if (!m_whole) {
    VORN_TRACE("The message has more than ", kMostParts, " parts: the rest are not parsed");
  }
}

}  // namespace ZazeDovo::Engine::Mime

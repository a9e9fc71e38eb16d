#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/tag.h"

namespace ZazeDovo::Engine::Html {

// What rules see of one HTML document; Parser fills it. It owns all its texts. Each line feed of
// the visible text runs is repeated in both histories and in the comments, so their lines match.
class ParseResult final {
 public:
  ParseResult() = default;
  ParseResult(const ParseResult&) = delete;
  ParseResult& operator=(const ParseResult&) = delete;

  bool IsParsed() const { return m_parsed; }

  // The visible text from the first tag or comment on, with "URI:link " at the place of each link.
  std::string_view GetText() const { return Get(kText); }
  // For the one reader of the text, which may change it where it lies and then shorten it: a page
  // can be large.
  std::span<char> GetTextToChange();
  void ShortenText(std::size_t size);

  // Like `P B /B /P`.
  std::string_view GetTagHistory() const { return Get(kTagHistory); }

  // Like `P B,hidden,title="a_b" /B /P`.
  std::string_view GetAttrHistory() const { return Get(kAttrHistory); }

  // The comments without their delimiters, and the declarations with them.
  std::string_view GetComments() const { return Get(kComments); }

  // The links in document order, each cut to 2100 bytes.
  const std::vector<std::string>& GetUris() const;
  // For the one reader of the links, once it has what it needs: a page can have a million of them.
  void ReleaseUris() { m_uris.reset(); }

  // The last absolute base reference, without its file name; empty when there is none.
  std::string_view GetBaseUri() const {
    return m_baseUri ? std::string_view(*m_baseUri) : std::string_view("");
  }

  // Both empty the result. The mode, in which tag names are written in lower case, survives Clear.
  void Clear();
  void Reset(bool lowerCaseTags);

  // One parse: Reserve, the document's pieces in their order, SetParsed.
  void Reserve(std::size_t documentSize);
  void AppendData(std::string_view data);
  void AppendComment(std::string_view comment);
  void AppendTag(const Tag& tag);
  void SetParsed();

 private:
  static constexpr std::size_t kSmallDocument = 4096;

  enum Piece : std::size_t { kText, kTagHistory, kAttrHistory, kComments, kPieces };
  using Buffers = std::array<std::string, kPieces>;

  std::string_view Get(Piece piece) const;
  std::string& Buffer(Piece piece);  // Brings back the buffers of a packed result.
  void Pack();

  void AddLinefeedsFromData(std::string_view data);
  void AppendTagText(const Tag& tag);
  void AppendTagName(const Tag& tag, std::string& history) const;
  void AppendAttr(std::string_view name, std::string_view value);
  void HandleUris(const Tag& tag);
  void AddUri(std::string_view uri);

  // While a document is parsed, each text grows in a buffer of its own. A message can have a
  // thousand small pages, so once parsed their texts lie in one block of their exact size, one
  // after the other. A large document keeps its buffers: a copy would for a while take twice
  // their room. The fields lie in the order that packs them into the fewest words.
  std::unique_ptr<Buffers> m_buffers;
  std::unique_ptr<char[]> m_block;
  std::array<std::uint16_t, kPieces> m_ends{};  // Of each text in the block.
  std::uint16_t m_textSize = 0;                 // The text may shrink, so it ends before its room.
  bool m_lowerCaseTags = false;
  bool m_parsed = false;
  bool m_active = false;  // A tag or a comment has been seen.
  bool m_inScriptOrStyle = false;
  bool m_afterBr = false;                            // The last tag in the histories is a br.
  std::unique_ptr<std::vector<std::string>> m_uris;  // Null without links.
  std::unique_ptr<const std::string> m_baseUri;      // Few pages have one; a message can have many.
};

}  // namespace ZazeDovo::Engine::Html

#pragma once

#include <memory>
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
  const std::string& GetText() const { return m_text; }
  // For the one reader of the text, which may change it where it lies: a page can be large.
  std::string& GetTextToChange() { return m_text; }

  // Like `P B /B /P`.
  const std::string& GetTagHistory() const { return m_tagHistory; }

  // Like `P B,hidden,title="a_b" /B /P`.
  const std::string& GetAttrHistory() const { return m_attrHistory; }

  // The comments without their delimiters, and the declarations with them.
  const std::string& GetComments() const { return m_comments; }

  // The links in document order, each cut to 2100 bytes.
  const std::vector<std::string>& GetUris() const { return m_uris; }
  // For the one reader of the links, once it has what it needs: a page can have a million of them.
  void ReleaseUris() { std::vector<std::string>().swap(m_uris); }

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

  void AddLinefeedsFromData(std::string_view data);
  void AppendTagText(const Tag& tag);
  void AppendTagName(const Tag& tag, std::string& history) const;
  void AppendAttr(std::string_view name, std::string_view value);
  void HandleUris(const Tag& tag);
  void AddUri(std::string_view uri);

  std::string m_text;
  std::string m_tagHistory;
  std::string m_attrHistory;
  std::string m_comments;
  std::vector<std::string> m_uris;
  std::unique_ptr<const std::string> m_baseUri;  // Few pages have one; a message can have many.
  bool m_lowerCaseTags = false;
  bool m_parsed = false;
  bool m_active = false;  // A tag or a comment has been seen.
  bool m_inScriptOrStyle = false;
  bool m_afterBr = false;  // The last tag in the histories is a br.
};

}  // namespace ZazeDovo::Engine::Html
